#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Moves every byte of `in`, from its start, to `out`. The source is read at
// explicit offsets, so its own file position is not touched. The kernel copies
// where it can (copy_file_range, then sendfile), so the data never passes
// through user space; a plain read/write loop is the last resort.
bool CopyAll(int in, int out, off_t size) {
  off_t done = 0;
  bool kernelCopy = true;
  while (kernelCopy && done < size) {
    off_t from = done;
    const ssize_t n = copy_file_range(in, &from, out, nullptr, static_cast<size_t>(size - done), 0);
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

// Opens an existing target for replacing it; copying a file onto itself would
// empty it before reading it, so the source itself (under any name) is refused.
int OpenForReplacing(const std::string& target, const struct stat& source) {
  struct stat existing;
  if (stat(target.c_str(), &existing) == 0 && existing.st_dev == source.st_dev &&
      existing.st_ino == source.st_ino) {
    errno = EINVAL;
    return -1;
  }
  return open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Copies into the open target, lets `finish` (when given) touch it up, and
// closes it. A target that did not receive every byte is removed.
bool FillTarget(int in, off_t size, int out, const std::string& target,
                const std::function<void(TFileHandle)>* finish) {
  bool ok = CopyAll(in, out, size);
  int error = ok ? 0 : errno;
  if (ok && finish != nullptr) {
    try {
      (*finish)(out);
    } catch (...) {
      close(out);
      unlink(target.c_str());
      throw;
    }
  }
  if (close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(target.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace

bool CopyFileOver(const std::string& source, const std::string& target) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info;
  bool ok = DescribeSource(in, info);
  const int out = ok ? OpenForReplacing(target, info) : -1;
  ok = out >= 0 && FillTarget(in, info.st_size, out, target, nullptr);
  const int error = errno;
  close(in);
  if (!ok) errno = error;
  return ok;
}

bool CopyOpenFileOver(TFileHandle source, const std::string& target,
                      const std::function<void(TFileHandle)>& finishNew, bool& finished) {
  finished = false;
  const int in = static_cast<int>(source);
  struct stat info;
  if (!DescribeSource(in, info)) return false;
  // Under a name that nothing stands at yet there can be neither the source
  // itself nor a link planted to redirect the copy: creating the target
  // exclusively settles both in the one call that opens it.
  const int created = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (created >= 0) {
    finished = FillTarget(in, info.st_size, created, target, &finishNew);
    return finished;
  }
  if (errno != EEXIST) return false;
  const int out = OpenForReplacing(target, info);
  return out >= 0 && FillTarget(in, info.st_size, out, target, nullptr);
}
