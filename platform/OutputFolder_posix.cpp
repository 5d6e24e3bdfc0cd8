#include "platform/OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>

namespace {

#if defined(__linux__) && defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS) && defined(RESOLVE_BENEATH)
constexpr bool kHaveOpenat2 = true;

// A kernel without openat2 (ENOSYS, E2BIG) or a sandbox whose filter refuses
// it (EPERM) says so once; nothing is held from then on.
std::atomic<bool> openat2Refused{false};

// Opens `path` below the folder `dirfd` refusing every link on the way (the
// last component included) and any way out of that folder.
int OpenBeneath(int dirfd, const std::string& path, uint64_t flags, uint64_t mode) {
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.mode = mode;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  long fd;
  do fd = syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == ENOSYS || errno == E2BIG || errno == EPERM))
    openat2Refused.store(true, std::memory_order_relaxed);
  return static_cast<int>(fd);
}
#else
constexpr bool kHaveOpenat2 = false;
std::atomic<bool> openat2Refused{true};
int OpenBeneath(int, const std::string&, uint64_t, uint64_t) {
  errno = ENOSYS;
  return -1;
}
#endif

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

void TOutputFolder::Reset() {
  ++generation_;
  held_ = false;
  identityKnown_ = false;
  folder_.clear();
  relative_.clear();
  CloseIfOpen(folderFd_);
  CloseIfOpen(baseFd_);
  base_.clear();
}

TFolderFound TOutputFolder::Hold(const std::string& base, const std::string& folder) {
  ++generation_;
  held_ = false;
  identityKnown_ = false;
  CloseIfOpen(folderFd_);
  if (!kHaveOpenat2 || openat2Refused.load(std::memory_order_relaxed) || base.empty() ||
      folder.compare(0, base.size(), base) != 0)
    return TFolderFound::Unknown;
  size_t start = base.size();
  // The rest must begin a new component: "/out2" is not below "/out".
  if (start < folder.size() && base.back() != '/' && folder[start] != '/') return TFolderFound::Unknown;
  while (start < folder.size() && folder[start] == '/') ++start;

  if (baseFd_ < 0 || base != base_) {
    CloseIfOpen(baseFd_);
    base_.clear();
    // The base folder's own path may go through links: it is the caller's.
    baseFd_ = open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (baseFd_ < 0) return TFolderFound::Unknown;
    base_ = base;
  }
  std::string relative = folder.substr(start);
  if (!relative.empty()) {
    const int fd = OpenBeneath(baseFd_, relative, O_PATH | O_DIRECTORY, 0);
    if (fd < 0) {
      // The components are resolved in order: a missing one was reached
      // through folders that are no links.
      return errno == ENOENT ? TFolderFound::Missing : TFolderFound::Unknown;
    }
    folderFd_ = fd;
  }
  folder_ = folder;
  relative_ = std::move(relative);
  held_ = true;
  return TFolderFound::Existing;
}

bool TOutputFolder::NameInHeld(const std::string& path, std::string& name) const {
  if (!held_ || path.size() <= folder_.size() + 1 || path.compare(0, folder_.size(), folder_) != 0 ||
      path[folder_.size()] != '/')
    return false;
  if (path.find('/', folder_.size() + 1) != std::string::npos) return false;
  name = path.substr(folder_.size() + 1);
  return true;
}

TFileHandle TOutputFolder::Handle() const {
  if (!held_) return -1;
  return folderFd_ >= 0 ? folderFd_ : baseFd_;
}

bool TOutputFolder::FileExistsIn(const std::string& name) const {
  struct stat info;
  return held_ && fstatat(static_cast<int>(Handle()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISDIR(info.st_mode);
}

TFileHandle TOutputFolder::CreateIn(const std::string& name) const {
  if (!held_) {
    errno = EBADF;
    return -1;
  }
  return OpenBeneath(baseFd_, relative_.empty() ? name : relative_ + "/" + name, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

bool TOutputFolder::RemoveIn(const std::string& name) const {
  if (!held_) return false;
  // Taken back through the folder that is there now: a file made by CreateIn
  // was made there.
  const int fd = OpenNow();
  if (fd < 0) return false;
  const bool removed = unlinkat(fd, name.c_str(), 0) == 0;
  close(fd);
  return removed;
}

int TOutputFolder::OpenNow() const {
  if (!held_) {
    errno = EBADF;
    return -1;
  }
  return OpenBeneath(baseFd_, relative_.empty() ? std::string(".") : relative_, O_PATH | O_DIRECTORY, 0);
}

TFileHandle TOutputFolder::Reopen() const {
  const int fd = OpenNow();
  if (fd < 0) return -1;
  struct stat now;
  if (!identityKnown_) {
    struct stat held;
    if (fstat(static_cast<int>(Handle()), &held) != 0) {
      close(fd);
      return -1;
    }
    device_ = held.st_dev;
    inode_ = held.st_ino;
    identityKnown_ = true;
  }
  if (fstat(fd, &now) != 0 || now.st_dev != device_ || now.st_ino != inode_) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}
