// File helpers of the update transaction: paths, tree walks and the one move
// that both the swap and its undo use.
#pragma once

#include <string>
#include <vector>

#include "transaction/UpdateTransaction.h"

namespace transaction {

std::string Join(const std::string& folder, const std::string& relative);
// The folder part of a path ("" when there is none).
std::string ParentOf(const std::string& path);
// "<path>: <the system's message for the last error>".
std::string SystemError(const std::string& path);

// The files below `root`, relative to it, sorted by name.
std::vector<PlannedFile> FilesBelow(const std::string& root);
// The folders below `root` (the root included), deepest first.
std::vector<std::string> FoldersBelow(const std::string& root);
// Removes a whole tree (read-only files included); true when it is gone.
bool RemoveTree(const std::string& root);
// Creates the missing folders of `relativeFolder` below `root` (not journaled:
// only for the work folder's own trees), each new name flushed when `flush`
// is set. False with the system's error.
bool MakeFolders(const std::string& root, const std::string& relativeFolder, bool flush = true);

// The name under which a copy is written before it gets its real name.
std::string PartialName(const std::string& path);

// Moves a file to `to`, where nothing stands: one rename on the same volume,
// left to a later flush of the folders; elsewhere a copy flushed under
// PartialName, renamed, its name flushed, and only then the source removed,
// so that a crash never loses both. False with `error` set.
bool MoveFile(const std::string& from, const std::string& to, bool renames, std::string& error);

}  // namespace transaction
