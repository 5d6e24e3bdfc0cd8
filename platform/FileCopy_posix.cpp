#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Moves every byte from `in` to `out`. The kernel copies where it can
// (copy_file_range, then sendfile), so the data never passes through user
// space; a plain read/write loop is the last resort.
bool CopyAll(int in, int out, off_t size) {
  off_t done = 0;
  bool kernelCopy = true;
  while (kernelCopy && done < size) {
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - done), 0);
    if (n > 0) {
      done += n;
    } else if (n == 0) {
      break;  // the source shrank meanwhile
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
               errno == EBADF) {
      kernelCopy = false;
    } else {
      return false;
    }
  }
  bool sendFile = true;
  while (!kernelCopy && sendFile && done < size) {
    const ssize_t n = sendfile(out, in, nullptr, static_cast<size_t>(size - done));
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
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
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

}  // namespace

bool CopyFileOver(const std::string& source, const std::string& target) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info;
  const bool described = fstat(in, &info) == 0;
  if (!described || S_ISDIR(info.st_mode)) {
    const int error = described ? EISDIR : errno;
    close(in);
    errno = error;
    return false;
  }
  // Copying a file onto itself would empty it before reading it.
  struct stat existing;
  if (stat(target.c_str(), &existing) == 0 && existing.st_dev == info.st_dev &&
      existing.st_ino == info.st_ino) {
    close(in);
    errno = EINVAL;
    return false;
  }
  const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    const int error = errno;
    close(in);
    errno = error;
    return false;
  }
  bool ok = CopyAll(in, out, info.st_size);
  int error = ok ? 0 : errno;
  if (close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  close(in);
  if (!ok) {
    unlink(target.c_str());
    errno = error;
  }
  return ok;
}
