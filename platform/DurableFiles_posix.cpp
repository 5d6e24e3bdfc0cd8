/*
 * Carries out durable file changes with POSIX calls, keeping errno meaningful for the caller when
 * a step fails. Flushing goes through one helper that opens a path, syncs it and closes it again.
 * Linux flushes the whole volume at once, while other systems walk the listed files and then their
 * folders. A rename becomes durable only when the folder holding the name is flushed afterwards,
 * as RenamePath itself flushes nothing.
 */
#include "platform/DurableFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

// Uses lstat, so a link is reported as Other even when it points to a file or folder. size is
// written only for a regular file and otherwise keeps the caller's value.
PathKind KindOfPath(const std::string& path, uint64_t* size) {
  struct stat info;
  if (path.empty() || lstat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) {
    if (size) *size = static_cast<uint64_t>(info.st_size);
    return PathKind::File;
  }
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

bool RenamePath(const std::string& from, const std::string& to, bool replaceExisting) {
  if (replaceExisting) return rename(from.c_str(), to.c_str()) == 0;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two codes mean that the file system or kernel lacks the no-replace rename. Any other
  // error, such as EEXIST for a taken target, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: look first. Only this
  // process writes in the places it renames into.
  struct stat info;
  if (lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

namespace {

// Opens `path` and flushes it with `sync` (fsync: the file or folder itself;
// syncfs: everything written to its volume).
bool SyncPath(const std::string& path, int flags, int (*sync)(int) = fsync) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = sync(fd) == 0;
  // close may overwrite errno, so the result of the sync is saved around it.
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

}  // namespace

bool FlushFileByName(const std::string& path) { return SyncPath(path, O_RDONLY | O_NOFOLLOW); }

bool FlushFolder(const std::string& folder) { return SyncPath(folder, O_RDONLY | O_DIRECTORY); }

#ifdef __linux__
namespace {

// One flush of everything written to the volume of `path`: a single pass,
// however many files and folders changed.
bool SyncVolume(const std::string& path) { return SyncPath(path, O_RDONLY | O_DIRECTORY, syncfs); }

}  // namespace

// The file list is not needed, since syncfs covers the volume. root must be an existing folder,
// because it is opened with O_DIRECTORY.
bool FlushFilesBelow(const std::string& root, const std::vector<std::string>&) { return SyncVolume(root); }

bool FlushFoldersBelow(const std::string& root, const std::vector<std::string>&) { return SyncVolume(root); }
#else
bool FlushFoldersBelow(const std::string&, const std::vector<std::string>& folders) {
  // The set drops duplicates, so a folder named by a hundred files is flushed once.
  for (const std::string& folder : std::set<std::string>(folders.begin(), folders.end()))
    if (!FlushFolder(folder)) return false;
  return true;
}

bool FlushFilesBelow(const std::string& root, const std::vector<std::string>& files) {
  std::vector<std::string> folders;
  for (const std::string& file : files) {
    if (!FlushFileByName(file)) return false;
    const std::size_t slash = file.find_last_of('/');
    // "a/b/c.txt" gives "a/b"; a bare name lies in the current folder, ".".
    folders.push_back(slash == std::string::npos ? std::string(".") : file.substr(0, slash));
  }
  return FlushFoldersBelow(root, folders);
}
#endif

bool OnSameVolume(const std::string& a, const std::string& b) {
  // stat follows links, so the device compared is that of the link's target.
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

bool CopyFileMetadata(const std::string& from, const std::string& to) {
  struct stat info;
  if (lstat(from.c_str(), &info) != 0) return false;
  // Only root may give a file away; anyone else keeps it as their own.
  if (lchown(to.c_str(), info.st_uid, info.st_gid) != 0 && errno != EPERM) return false;
  // Comes after lchown, because a change of owner can clear the set-user-ID and set-group-ID bits
  // that 07777 includes.
  if (chmod(to.c_str(), info.st_mode & 07777) != 0) return false;
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  return utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool RemoveEmptyFolder(const std::string& folder) { return rmdir(folder.c_str()) == 0; }

bool RemoveFileForced(const std::string& path) { return unlink(path.c_str()) == 0; }

bool CreatePrivateFolder(const std::string& folder) {
  // Creating first and looking only on EEXIST leaves no gap between a check and the creation.
  if (mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) return false;
  // 022 picks the write bits of group and others: an existing folder with mode 0755 passes, one
  // with 0775 leaves 020 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 022) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

void HideFolder(const std::string&) {}

TFileHandle OpenExclusiveFile(const std::string& path, bool create, bool& heldElsewhere) {
  heldElsewhere = false;
  // O_CLOEXEC keeps a program started later from inheriting the descriptor, and with it the lock,
  // beyond the life of this process.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0), 0600);
  if (fd < 0) return InvalidFileHandle;
  // The lock belongs to the open file and goes with the process.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    // Only a lock held through another open of the file sets the flag; other flock errors leave it
    // false.
    heldElsewhere = error == EWOULDBLOCK;
    close(fd);
    errno = error;
    return InvalidFileHandle;
  }
  return fd;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat info;
    // An entry that vanishes between readdir and lstat stays in the list as Missing.
    FolderEntry item{name, PathKind::Missing, 0};
    if (lstat(path.c_str(), &info) == 0) {
      item.kind = S_ISREG(info.st_mode) ? PathKind::File : S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
      if (item.kind == PathKind::File) item.size = static_cast<uint64_t>(info.st_size);
    }
    entries.push_back(item);
    // readdir returns null both at the end and on an error, and only errno tells them apart. A
    // failed lstat above may have set it, so it is cleared before the next read.
    errno = 0;
  }
  const int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}
