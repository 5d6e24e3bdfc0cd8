/*
 * Unbuffered file access on bare descriptors, which travel as TFileHandle. FileOpen and FileCreate
 * turn a failed open into InvalidFileHandle; the other functions hand the handle straight to the
 * system call and leave errno set for the caller. No state is kept between calls except the
 * descriptor's own offset, which FileRead, FileWrite and FileSeek all move.
 */
#include "platform/FileHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Stream.h"

TFileHandle FileOpen(const std::string& fileName, uint16_t mode) {
  int flags = O_RDONLY;
  switch (mode & 0x3) {
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: break;
  }
  // O_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
  const int fd = open(fileName.c_str(), flags | O_CLOEXEC);
  return fd < 0 ? InvalidFileHandle : fd;
}

TFileHandle FileCreate(const std::string& fileName) {
  // An existing file is emptied, not refused. The process's umask takes its bits off 0666.
  const int fd = open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? InvalidFileHandle : fd;
}

void FileClose(TFileHandle handle) {
  if (handle >= 0) close(static_cast<int>(handle));
}

int64_t FileSeek(TFileHandle handle, int64_t offset, int origin) {
  const int whence = origin == soFromCurrent ? SEEK_CUR : origin == soFromEnd ? SEEK_END : SEEK_SET;
  // whence has fallen back to SEEK_SET for an unknown origin, so this test must come before lseek.
  if (origin < soFromBeginning || origin > soFromEnd) {
    errno = EINVAL;
    return -1;
  }
  return lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence);
}

int32_t FileRead(TFileHandle handle, void* buffer, int32_t count) {
  if (count < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  int32_t done = 0;
  // Keep reading until count or the end: callers treat a short result as the end.
  while (done < count) {
    const ssize_t n = read(static_cast<int>(handle), out + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t FileWrite(TFileHandle handle, const void* buffer, int32_t count) {
  if (count < 0) return -1;
  const auto* in = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = write(static_cast<int>(handle), in + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already written win over the error: if 60 of 100 went out before the failure the
      // result is 60, and -1 means that nothing was written.
      return done > 0 ? done : -1;
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

bool FileFlush(TFileHandle handle) { return fsync(static_cast<int>(handle)) == 0; }
