/*
 * A file stream on a descriptor that remembers its position to save system calls. The constructor
 * opens the file and decides whether the position can be tracked; Read and Write then advance
 * position_, and Seek answers from it or resynchronises it through lseek. positionKnown_ guards
 * that shortcut and is dropped whenever handleShared_ is set, since the descriptor's offset may
 * then move without this object noticing. The destructor closes the descriptor.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Stream.h"
#include "platform/SysUtils.h"

namespace {

int OpenFlagsFor(uint16_t mode) {
  // fmCreate is compared as a whole value before the mask, which would otherwise reduce it to one
  // of the access modes.
  if (mode == fmCreate) return O_RDWR | O_CREAT | O_TRUNC;
  switch (mode & 0x3) {
    case fmOpenWrite: return O_WRONLY;
    case fmOpenReadWrite: return O_RDWR;
    default: return O_RDONLY;
  }
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName), handle_(-1) {
  const int fd = ::open(fileName.c_str(), OpenFlagsFor(mode) | O_CLOEXEC, 0666);
  if (fd < 0) {
    // errno is saved first, because building the message may make calls that overwrite it.
    const int error = errno;
    const std::string reason = SysErrorMessage(error);
    if (mode == fmCreate)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(), reason.c_str()));
    throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), reason.c_str()));
  }
  handle_ = fd;
  // Only a regular file has a position that moves exactly as it is read and
  // written; for pipes and devices the stream keeps asking the system.
  struct stat info;
  positionKnown_ = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int32_t total = 0;
  // Loop over short reads so that only the end of the file gives fewer bytes.
  while (total < count) {
    const ssize_t n = ::read(static_cast<int>(handle_), out + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and a negative value an error other than EINTR; in both cases
    // the bytes read so far are the result.
    if (n <= 0) break;
    total += static_cast<int32_t>(n);
  }
  // position_ still advances below, but with the flag cleared Seek does not rely on it and asks
  // the system.
  if (handleShared_) positionKnown_ = false;
  position_ += total;
  return total;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const char*>(buffer);
  int32_t total = 0;
  while (total < count) {
    const ssize_t n = ::write(static_cast<int>(handle_), in + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<int32_t>(n);
  }
  if (handleShared_) positionKnown_ = false;
  position_ += total;
  return total;
}

int64_t TFileStream::Seek(int64_t offset, int origin) {
  if (handleShared_) positionKnown_ = false;
  int whence;
  switch (origin) {
    case soFromBeginning: whence = SEEK_SET; break;
    case soFromCurrent: whence = SEEK_CUR; break;
    case soFromEnd: whence = SEEK_END; break;
    default: return -1;
  }
  // With position_ at 100, Seek(0, soFromCurrent) returns 100 without a system call, while
  // Seek(-20, soFromCurrent) becomes an absolute lseek to 80. Seeking from the end is left to the
  // system, as the file's size is not remembered here.
  if (positionKnown_ && origin != soFromEnd) {
    const int64_t target = origin == soFromCurrent ? position_ + offset : offset;
    if (target == position_) return position_;
    offset = target;
    whence = SEEK_SET;
  }
  const off_t result = ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence);
  // A failed lseek does not move the offset, so the remembered position stays as it was.
  if (result >= 0) {
    position_ = result;
    positionKnown_ = !handleShared_;
  }
  return result;
}

int64_t TFileStream::Size() {
  struct stat info;
  // fstat tells the size without moving the offset, so position_ remains valid.
  if (::fstat(static_cast<int>(handle_), &info) == 0 && S_ISREG(info.st_mode)) return info.st_size;
  return TStream::Size();  // devices and pipes: as far as seeking tells
}

void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(newSize)) != 0)
    throw EStreamError(Format("Cannot set the size of \"%s\". %s", fileName_.c_str(), SysErrorMessage(errno).c_str()));
  // ftruncate leaves the offset alone. Cutting a file to 40 bytes with the position at 70 moves it
  // back to 40, so that a following write does not leave a gap of zeros; a position of 10 is kept.
  if (Position() > newSize) Seek(newSize, soFromBeginning);
}
