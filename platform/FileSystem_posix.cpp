/*
 * Queries and changes of the file system through POSIX calls, with failures left in errno.
 * FileExists and DirectoryExists follow links to what they lead to, whereas NameKindOf looks at
 * the name itself. ExpandFileName works on text alone, apart from fetching the current folder.
 * LookUpFolderWithoutLinks is the quick route for FirstLinkBelow, which falls back to checking
 * each component with NameKindOf when the answer is Unknown.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

bool FileExists(const std::string& name) {
  struct stat info;
  return !name.empty() && stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& name) {
  struct stat info;
  return !name.empty() && stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDir(const std::string& name) {
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  // An existing folder counts as a failure (EEXIST). The umask takes its bits off 0777.
  return mkdir(name.c_str(), 0777) == 0;
}

bool RemoveFile(const std::string& name) { return !name.empty() && unlink(name.c_str()) == 0; }

std::string CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means only that the buffer is too small, so it is doubled and the call repeated; any
    // other error gives an empty string.
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::string ExpandFileName(const std::string& name) {
  // In the root folder this yields a doubled slash, which the loop below drops as an empty part.
  std::string full = !name.empty() && name[0] == '/' ? name : CurrentFolder() + "/" + name;
  // Resolve "." and ".." and doubled separators without touching the disk.
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      // ".." at the root has nothing to remove and is ignored. "/a/./b//../c/" leaves the parts a
      // and c and gives "/a/c/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  // The root has no parts and needs its slash added; a trailing slash in the input is kept.
  if (result.empty() || (full.size() > 1 && full.back() == '/')) result += "/";
  return result;
}

TNameKind NameKindOf(const std::string& name) {
  struct stat info;
  // lstat, unlike stat, describes a link and not its target.
  if (name.empty() || lstat(name.c_str(), &info) != 0) return TNameKind::Missing;
  if (S_ISLNK(info.st_mode)) return TNameKind::Link;
  return S_ISDIR(info.st_mode) ? TNameKind::Folder : TNameKind::Other;
}

TFolderFound LookUpFolderWithoutLinks(const std::string& folder) {
#if defined(__linux__) && defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  // A kernel (or a sandbox) without openat2 says so once; the callers then
  // walk the components one by one.
  static std::atomic<bool> unavailable{false};
  if (folder.empty() || unavailable.load(std::memory_order_relaxed)) return TFolderFound::Unknown;
  // The structure must start zeroed: openat2 rejects a nonzero mode when no file is being created.
  open_how how{};
  // O_PATH needs no read permission on the folder itself, and O_DIRECTORY makes a plain file fail,
  // which ends as Unknown.
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;  // any link on the way, the last component included: ELOOP
  const long fd = syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
  if (fd >= 0) {
    close(static_cast<int>(fd));
    return TFolderFound::Existing;
  }
  // The components are resolved in order: a missing one was reached through
  // folders that are no links.
  if (errno == ENOENT) return TFolderFound::Missing;
  // These errors mean that the call itself is unavailable, so later look-ups skip it. Relaxed
  // order is enough because the flag protects no other data; a thread that misses the change only
  // makes one more failing call.
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) unavailable.store(true, std::memory_order_relaxed);
  return TFolderFound::Unknown;
#else
  (void)folder;
  return TFolderFound::Unknown;
#endif
}
