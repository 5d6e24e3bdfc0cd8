#include "platform/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/OutputFolder.h"

namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Linking a nameless file by its descriptor (AT_EMPTY_PATH) needs a privilege
// that most users lack; its /proc name works for every owner. The first road
// that fails for want of the privilege is not tried again.
std::atomic<bool> emptyPathRefused{false};

bool LinkUnnamed(int fd, int folderFd, const std::string& name) {
  if (!emptyPathRefused.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    emptyPathRefused.store(true, std::memory_order_relaxed);
  }
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A name for the moment between linking the file and renaming it over an
// existing target; hidden, and unique to this process and call.
std::string WaitingName() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char name[64];
  std::snprintf(name, sizeof name, ".~orvade-%d-%u-%llx.tmp", static_cast<int>(getpid()),
                counter.fetch_add(1, std::memory_order_relaxed), static_cast<unsigned long long>(now));
  return name;
}

}  // namespace

std::unique_ptr<TPendingFile> TPendingFile::Create(const std::string& target, const TOutputFolder* folder) {
#ifndef O_TMPFILE
  (void)target;
  (void)folder;
  errno = EOPNOTSUPP;
  return nullptr;
#else
  std::unique_ptr<TPendingFile> pending(new TPendingFile());
  pending->target_ = target;
  std::string leaf;
  if (folder != nullptr && folder->NameInHeld(target, leaf)) {
    // Made in the held folder wherever it stands now: nameless, it is
    // nowhere to be seen until PutInPlace has found that folder still at
    // its path.
    pending->folderFd_ = static_cast<int>(folder->Handle());
    pending->folder_ = folder;
  } else {
    const size_t slash = target.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    pending->ownFolderFd_ = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    pending->folderFd_ = pending->ownFolderFd_;
  }
  if (pending->folderFd_ < 0 || leaf.empty()) return nullptr;
  pending->leaf_ = leaf;
  // 0666: the new file gets what any new file of the folder gets (the umask).
  const int fd = openat(pending->folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  pending->handle_ = fd;
  pending->file_ = std::make_unique<TFileStream>(target, TFileStream::OpenHandle{fd, 0});
  return pending;
#endif
}

TPendingFile::~TPendingFile() {
  file_.reset();  // a file that was never linked goes with its descriptor
  CloseIfOpen(ownFolderFd_);
}

TPendingFile::TPlaced TPendingFile::PutInPlace() {
  const int fd = static_cast<int>(handle_);
  if (folder_ != nullptr) {
    // The held folder may have been renamed, removed or replaced since it
    // was taken: the file is linked into it only while it is the folder that
    // stands at its path (Reopen finds no other).
    int now = static_cast<int>(folder_->Reopen());
    const bool there = now >= 0;
    CloseIfOpen(now);
    if (!there) return TPlaced::FolderLost;
  }
  // Where nothing stands at the name the file takes it in one step; a link
  // never replaces anything.
  if (LinkUnnamed(fd, folderFd_, leaf_)) {
    placed_ = true;
    return TPlaced::Placed;
  }
  if (errno != EEXIST) return TPlaced::Refused;
  std::string waiting;
  for (int attempt = 0;; ++attempt) {
    waiting = WaitingName();
    if (LinkUnnamed(fd, folderFd_, waiting)) break;
    if (errno != EEXIST || attempt == 8) return TPlaced::Refused;
  }
  if (renameat(folderFd_, waiting.c_str(), folderFd_, leaf_.c_str()) != 0) {
    const int error = errno;
    unlinkat(folderFd_, waiting.c_str(), 0);
    errno = error;
    return TPlaced::Refused;
  }
  placed_ = true;
  return TPlaced::Placed;
}
