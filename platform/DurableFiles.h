#pragma once
// File-system services for changes that must survive a crash: renames that
// either happen whole or not at all, flushes of files and folder entries,
// volume identity, exclusive journal files, and plain folder walking.
// Failures leave the system's error number for GetLastOSError().
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileHandle.h"

enum class PathKind { Missing, File, Folder, Other };

// What stands at `path`, without following a final symbolic link (a link
// counts as Other on POSIX, so that it is never walked into). For a file,
// `size` (when given) receives its size in bytes.
PathKind KindOfPath(const std::string& path, uint64_t* size = nullptr);

// Renames a file or folder within one volume in a single step. With
// `replaceExisting` false an existing target makes it fail and stay intact.
// On Windows the rename is written through to disk before it returns.
bool RenamePath(const std::string& from, const std::string& to, bool replaceExisting);

// Writes the system's buffers of the named file to disk.
bool FlushFileByName(const std::string& path);

// Makes the names created, renamed or removed in `folder` durable. Windows
// keeps folder entries in its file system's own journal (and RenamePath
// writes through), so there it only checks that the folder exists.
bool FlushFolder(const std::string& folder);

// Makes the data of the named files below `root`, and their names, durable in
// one pass: on Linux one flush of the whole volume of `root` (syncfs); on
// other POSIX systems each file and each of their folders once; on Windows
// each file (FlushFileBuffers), whose names its file system keeps already.
bool FlushFilesBelow(const std::string& root, const std::vector<std::string>& files);

// Makes the names created, renamed or removed in `folders` (below `root`)
// durable in one pass: one flush of the volume of `root` on Linux, each
// folder once on other POSIX systems, nothing on Windows (as FlushFolder).
bool FlushFoldersBelow(const std::string& root, const std::vector<std::string>& folders);

// True when both existing paths lie on one volume, where RenamePath can move
// between them.
bool OnSameVolume(const std::string& a, const std::string& b);

// Gives `to` the permissions, owner (where allowed) and modification time of
// `from`, so that a copy stands in for the original. Windows' own copy already
// carries the attributes and times: nothing to do there.
bool CopyFileMetadata(const std::string& from, const std::string& to);

// Removes a folder that is empty; fails on a folder with entries.
bool RemoveEmptyFolder(const std::string& folder);

// Removes a file even when it is read-only (Windows attribute).
bool RemoveFileForced(const std::string& path);

// Creates a folder that only this user may enter (POSIX mode 0700), or
// accepts an existing one that is a real folder (no link) owned by this user
// and writable by nobody else. False otherwise.
bool CreatePrivateFolder(const std::string& folder);

// Gives a folder the hidden attribute (Windows); POSIX hides by a leading dot.
void HideFolder(const std::string& folder);

// Opens (with `create`: creates, failing when it exists) a file for reading and writing,
// held exclusively by this process until it is closed: a second process that
// tries gets InvalidFileHandle with `heldElsewhere` set. The hold ends with the
// process, however it ends.
TFileHandle OpenExclusiveFile(const std::string& path, bool create, bool& heldElsewhere);

struct FolderEntry {
  std::string name;
  PathKind kind;
  uint64_t size;  // files only
};

// The entries of a folder ("." and ".." left out), in no particular order;
// false when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);
