/*
 * Builds paths, lists and deletes folder trees, creates folders and moves single files for the
 * swap, its undo and the recovery after a crash. Nothing is kept between calls: one recursive walk
 * serves both listings, and results come back as values or as false with the system's last error
 * still to be read. Moves take one of two routes, chosen by the caller's `renames`, and neither
 * creates the target's folder.
 */
#include "transaction/UpdateTransactionFiles.h"

#include <algorithm>
#include <functional>

#include "platform/DurableFiles.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"

namespace transaction {

std::string Join(const std::string& folder, const std::string& relative) {
  if (relative.empty()) return folder;
  if (!folder.empty() && (folder.back() == '/' || folder.back() == PathSeparator)) return folder + relative;
  return folder + std::string(1, PathSeparator) + relative;
}

std::string ParentOf(const std::string& path) {
  const std::size_t last = path.find_last_of(std::string("/") + PathSeparator);
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

std::string SystemError(const std::string& path) { return path + ": " + SysErrorMessage(GetLastOSError()); }

namespace {

// Either list may be null, and the walk then skips that kind. Paths in `files` are relative to
// `root`, those in `folders` start with it.
void Walk(const std::string& root, const std::string& relative, std::vector<PlannedFile>* files,
          std::vector<std::string>* folders) {
  std::vector<FolderEntry> entries;
  ListFolder(Join(root, relative), entries);
  for (const FolderEntry& entry : entries) {
    const std::string child = relative.empty() ? entry.name : Join(relative, entry.name);
    if (entry.kind == PathKind::Folder) {
      Walk(root, child, files, folders);
    } else if (files) {
      files->push_back({child, entry.size});
    }
  }
  // Added after its contents, so a caller that removes folders in list order meets children before
  // their parent.
  if (folders) folders->push_back(Join(root, relative));
}

}  // namespace

std::vector<PlannedFile> FilesBelow(const std::string& root) {
  std::vector<PlannedFile> files;
  Walk(root, "", &files, nullptr);
  std::sort(files.begin(), files.end(),
            [](const PlannedFile& a, const PlannedFile& b) { return a.relative < b.relative; });
  return files;
}

std::vector<std::string> FoldersBelow(const std::string& root) {
  std::vector<std::string> folders;
  if (KindOfPath(root) == PathKind::Folder) Walk(root, "", nullptr, &folders);
  return folders;
}

bool RemoveTree(const std::string& root) {
  const PathKind kind = KindOfPath(root);
  if (kind == PathKind::Missing) return true;
  if (kind != PathKind::Folder) return RemoveFileForced(root);
  std::vector<FolderEntry> entries;
  ListFolder(root, entries);
  bool removed = true;
  // The recursive call stands left of `&&`, so one entry that cannot be removed doesn't keep its
  // siblings from being tried.
  for (const FolderEntry& entry : entries) removed = RemoveTree(Join(root, entry.name)) && removed;
  return RemoveEmptyFolder(root) && removed;
}

bool MakeFolders(const std::string& root, const std::string& relativeFolder, bool flush) {
  // Each new folder's name is on disk before anything is moved into it.
  auto make = [flush](const std::string& path) {
    return KindOfPath(path) == PathKind::Folder || (CreateDir(path) && (!flush || FlushFolder(ParentOf(path))));
  };
  std::string path = root;
  if (!make(root)) return false;
  std::size_t start = 0;
  // With "a/b", the first pass makes root/a (start 0, end 1), the second root/a/b (start 2, end
  // 3), and start 4 ends the loop. An empty `relativeFolder` makes the root alone.
  while (start < relativeFolder.size()) {
    std::size_t end = relativeFolder.find_first_of(std::string("/") + PathSeparator, start);
    if (end == std::string::npos) end = relativeFolder.size();
    path = Join(path, relativeFolder.substr(start, end - start));
    if (!make(path)) return false;
    start = end + 1;
  }
  return true;
}

// Stays in the target's own folder, so the final rename crosses no volume; the undo finds
// leftovers of a broken copy by this same name.
std::string PartialName(const std::string& path) { return path + ".orvade-parcial~"; }

bool MoveFile(const std::string& from, const std::string& to, bool renames, std::string& error) {
  if (renames) {
    if (RenamePath(from, to, false)) return true;
    error = SysErrorMessage(GetLastOSError());
    return false;
  }
  const std::string partial = PartialName(to);
  if (!CopyFileOver(from, partial) || !CopyFileMetadata(from, partial) || !FlushFileByName(partial) ||
      !RenamePath(partial, to, false)) {
    // Read before the partial file is removed, since that call may change the last error.
    error = SysErrorMessage(GetLastOSError());
    RemoveFileForced(partial);
    return false;
  }
  // A failure here can leave the file at both ends.
  if (!FlushFolder(ParentOf(to)) || !RemoveFileForced(from)) {
    error = SysErrorMessage(GetLastOSError());
    return false;
  }
  return true;
}

}  // namespace transaction
