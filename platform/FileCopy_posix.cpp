#include "platform/FileCopy.h"

#include "platform/OutputFolder.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace {

// Moves every byte of `in`, from its start, to `out`. The source is read at
// explicit offsets, so its own file position is not touched. The kernel copies
// where it can (copy_file_range, then sendfile), so the data never passes
// through user space; a plain read/write loop is the last resort.
bool CopyAll(int in, int out, off_t size) {
  // Between file systems copy_file_range refuses at once (EXDEV); once it has
  // done so, sendfile goes first, which saves a refused call per file when
  // many files go from the temporary folder to another file system. Both
  // copy inside the kernel.
  static std::atomic<bool> rangeCopyRefused{false};
  off_t done = 0;
  bool kernelCopy = !rangeCopyRefused.load(std::memory_order_relaxed);
  while (kernelCopy && done < size) {
    off_t from = done;
    const ssize_t n = copy_file_range(in, &from, out, nullptr, static_cast<size_t>(size - done), 0);
    if (n > 0) {
      done += n;
    } else if (n == 0) {
      break;  // the source shrank meanwhile
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) {
      if (errno != EINVAL && errno != EBADF) rangeCopyRefused.store(true, std::memory_order_relaxed);
      kernelCopy = false;
    } else {
      return false;
    }
  }
  bool sendFile = true;
  while (!kernelCopy && sendFile && done < size) {
    off_t from = done;
    const ssize_t n = sendfile(out, in, &from, static_cast<size_t>(size - done));
    if (n > 0) {
      done += n;
    } else if (n == 0) {
      break;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EINVAL || errno == ENOSYS) {
      sendFile = false;
    } else {
      return false;
    }
  }
  if (kernelCopy || sendFile) {
    if (done == size) return true;
    // Fewer bytes than announced: fall through and read what is left.
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = pread(in, buffer.data(), buffer.size(), done);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += n;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = write(out, buffer.data() + written, static_cast<size_t>(n - written));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += w;
    }
  }
}

// Describes the source; a folder is no file to copy.
bool DescribeSource(int in, struct stat& info) {
  if (fstat(in, &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return true;
}

// Makes a read-only file of our own writable for replacing it: a read-only
// installed file is replaced like any other. The change goes through a
// descriptor opened without following links, on the very file that was looked
// at. Returns that descriptor (to undo the change if the replacement fails)
// or -1 when the file cannot be made writable.
int MakeWritable(int dirfd, const char* target, const struct stat& seen) {
  if ((seen.st_mode & S_IWUSR) != 0 || seen.st_uid != geteuid()) return -1;
  const int fd = openat(dirfd, target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_dev != seen.st_dev || info.st_ino != seen.st_ino ||
      fchmod(fd, (info.st_mode & 07777) | S_IWUSR) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Opens an existing regular file for replacing its content, clearing its
// read-only state first when it is ours; a failure leaves it as it was.
int OpenExistingForReplacing(int dirfd, const char* target, const struct stat& seen) {
  const int flags = O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int out = openat(dirfd, target, flags);
  if (out >= 0 || (errno != EACCES && errno != EPERM)) return out;
  const int error = errno;
  const int unlocked = MakeWritable(dirfd, target, seen);
  if (unlocked < 0) {
    errno = error;
    return -1;
  }
  out = openat(dirfd, target, flags);
  const int openError = errno;
  if (out < 0) fchmod(unlocked, seen.st_mode & 07777);
  close(unlocked);
  errno = openError;
  return out;
}

// Opens the target for the copy. A name that nothing stands at is created
// exclusively (`created`), so that neither the source itself nor a link planted
// meanwhile can be written through. What stands at the name is never followed:
// a symbolic link (or a pipe, socket or device) is removed and a file created
// in its place, as unzip and bsdtar do; a regular file is truncated and
// rewritten, unless it is the source itself (copying a file onto itself would
// empty it before reading it); a folder is refused. The source `in` is looked
// at only then, when `source` does not describe it yet.
int OpenTarget(int dirfd, const char* target, int in, struct stat& source, bool& sourceKnown, bool& created) {
  created = false;
  // A few rounds, in case the name changes hands while it is looked at.
  for (int round = 0; round < 4; ++round) {
    const int fresh = openat(dirfd, target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fresh >= 0) {
      created = true;
      return fresh;
    }
    if (errno != EEXIST) return -1;
    struct stat existing;
    if (fstatat(dirfd, target, &existing, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return -1;
    }
    if (S_ISDIR(existing.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (!S_ISREG(existing.st_mode)) {
      if (unlinkat(dirfd, target, 0) != 0 && errno != ENOENT) return -1;
      continue;
    }
    if (!sourceKnown) {
      if (!DescribeSource(in, source)) return -1;
      sourceKnown = true;
    }
    if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) {
      errno = EINVAL;
      return -1;
    }
    const int out = OpenExistingForReplacing(dirfd, target, existing);
    // ELOOP: a link took the file's place after it was looked at.
    if (out >= 0 || errno != ELOOP) return out;
  }
  errno = EAGAIN;
  return -1;
}

// Copies into the open target, lets `finish` (when given) touch it up, and
// closes it. A target that did not receive every byte is removed.
bool FillTarget(int in, off_t size, int out, const std::function<bool()>& removeTarget,
                const std::function<void(TFileHandle)>* finish) {
  bool ok = CopyAll(in, out, size);
  int error = ok ? 0 : errno;
  if (ok && finish != nullptr) {
    try {
      (*finish)(out);
    } catch (...) {
      close(out);
      removeTarget();
      throw;
    }
  }
  if (close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    removeTarget();
    errno = error;
  }
  return ok;
}

// Removes a target made or half-written by the copy, by its path.
std::function<bool()> RemoverOf(const std::string& target) {
  return [&target] { return unlink(target.c_str()) == 0; };
}

}  // namespace

bool CopyFileOver(const std::string& source, const std::string& target) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info;
  bool created = false;
  bool ok = DescribeSource(in, info);
  bool known = true;
  const int out = ok ? OpenTarget(AT_FDCWD, target.c_str(), in, info, known, created) : -1;
  ok = out >= 0 && FillTarget(in, info.st_size, out, RemoverOf(target), nullptr);
  const int error = errno;
  close(in);
  if (!ok) errno = error;
  return ok;
}

namespace {

// The open-source copy into the name `target` of the folder `dirfd`
// (AT_FDCWD: a path); `info` describes the source when `known` is set.
bool CopyOpenSource(int in, off_t size, struct stat& info, bool known, int dirfd, const char* target,
                    const std::function<bool()>& removeTarget, const std::function<void(TFileHandle)>& finishNew,
                    bool& finished) {
  finished = false;
  bool created = false;
  const int out = OpenTarget(dirfd, target, in, info, known, created);
  if (out < 0) return false;
  if (!created || !finishNew) return FillTarget(in, size, out, removeTarget, nullptr);
  finished = FillTarget(in, size, out, removeTarget, &finishNew);
  return finished;
}

}  // namespace

bool CopyOpenFileOver(TFileHandle source, const std::string& target, const std::function<void(TFileHandle)>& finishNew,
                      bool& finished) {
  finished = false;
  const int in = static_cast<int>(source);
  struct stat info;
  if (!DescribeSource(in, info)) return false;
  return CopyOpenSource(in, info.st_size, info, true, AT_FDCWD, target.c_str(), RemoverOf(target), finishNew, finished);
}

bool CopyOpenFileOver(TFileHandle source, int64_t sourceSize, const std::string& target,
                      const std::function<void(TFileHandle)>& finishNew, bool& finished) {
  struct stat info;
  return CopyOpenSource(static_cast<int>(source), static_cast<off_t>(sourceSize), info, false, AT_FDCWD, target.c_str(),
                        RemoverOf(target), finishNew, finished);
}

bool CopyOpenFileInto(TFileHandle source, int64_t sourceSize, const TOutputFolder& folder, const std::string& name,
                      const std::function<void(TFileHandle)>& finishNew, bool& finished, bool& folderLost) {
  finished = false;
  folderLost = false;
  const int in = static_cast<int>(source);
  const off_t size = static_cast<off_t>(sourceSize);
  // Mostly nothing stands at the name: one call checks the whole way from the
  // base folder and makes the file.
  const int fresh = static_cast<int>(folder.CreateIn(name));
  if (fresh >= 0) {
    const std::function<bool()> remove = [&folder, &name] { return folder.RemoveIn(name); };
    const bool ok = FillTarget(in, size, fresh, remove, finishNew ? &finishNew : nullptr);
    finished = ok && finishNew;
    return ok;
  }
  // EEXIST: something stands at the name (maybe a link); ELOOP: a link among
  // the folders. The folder that is there now, reached without links, says
  // which, and the replacement works inside it.
  if (errno != EEXIST && errno != ELOOP) {
    // A folder gone, or the call refused by the system (ENOSYS, E2BIG, EPERM):
    // the caller takes the path-based way.
    folderLost =
        errno == ENOENT || errno == ENOTDIR || errno == EXDEV || errno == ENOSYS || errno == E2BIG || errno == EPERM;
    return false;
  }
  const int dirfd = static_cast<int>(folder.Reopen());
  if (dirfd < 0) {
    folderLost = true;
    return false;
  }
  struct stat info;
  const std::function<bool()> remove = [dirfd, &name] { return unlinkat(dirfd, name.c_str(), 0) == 0; };
  bool ok;
  try {
    ok = CopyOpenSource(in, size, info, false, dirfd, name.c_str(), remove, finishNew, finished);
  } catch (...) {
    close(dirfd);
    throw;
  }
  const int error = errno;
  close(dirfd);
  errno = error;
  return ok;
}
