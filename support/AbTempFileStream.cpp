#include "support/AbTempFileStream.h"

#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"
#include "support/AbUtils.h"

namespace {

[[noreturn]] void RaiseNoTempFile(const std::string& folder) {
  const int error = GetLastOSError();
  const std::string where = !folder.empty() && IsExistingFolder(folder) ? folder : SystemTempFolder();
  throw EFCreateError(
      Format("Cannot create a temporary file in %s. %s", where.c_str(), SysErrorMessage(error).c_str()));
}

#ifdef _WIN32
std::string NewTempFile(const std::string& folder) {
  const std::string name = CreateTempFile(folder);
  if (name.empty()) RaiseNoTempFile(folder);
  return name;
}
#endif

}  // namespace

#ifdef _WIN32
TAbTempFileStream::TAbTempFileStream(bool deleteOnClose, const std::string& folder)
    : DeleteOnClose(deleteOnClose), fileName_(NewTempFile(folder)) {
  if (deleteOnClose) {
    // The system deletes the file with its handle, also after a kill.
    const intptr_t handle = OpenDeletedOnClose(fileName_);
    if (handle == -1) {
      const int error = GetLastOSError();
      RemoveFile(fileName_);  // nobody else knows the name: do not leave the file behind
      throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName_.c_str(), SysErrorMessage(error).c_str()));
    }
    file_ = std::make_unique<TFileStream>(fileName_, TFileStream::OpenHandle{handle, 0});
    handle_ = handle;
    named_ = false;  // the name goes with the handle: nothing is left to remove by name
    return;
  }
  try {
    file_ = std::make_unique<TFileStream>(fileName_, fmOpenReadWrite | fmShareExclusive);
    handle_ = file_->Handle();
  } catch (...) {
    RemoveFile(fileName_);  // nobody else knows the name: do not leave the file behind
    throw;
  }
}
#else
// POSIX has no sharing modes to ask for, so the descriptor that created the
// file serves as the stream: one system call instead of a create, a close and
// a second open per temporary file.
TAbTempFileStream::TAbTempFileStream(bool deleteOnClose, const std::string& folder) : DeleteOnClose(deleteOnClose) {
  // A file that is deleted on close needs no name: without one, nothing is
  // left behind when the process is killed before it closes the file.
  const intptr_t handle =
      deleteOnClose ? OpenUnnamedTempFile(!folder.empty() && IsExistingFolder(folder) ? folder : SystemTempFolder(),
                                          "VMS", fileName_)
                    : CreateOpenTempFile(folder, fileName_);
  if (handle < 0) RaiseNoTempFile(folder);
  named_ = !deleteOnClose;
  try {
    file_ = std::make_unique<TFileStream>(fileName_, TFileStream::OpenHandle{handle, 0});
    handle_ = handle;
  } catch (...) {
    FileClose(handle);
    if (named_) RemoveFile(fileName_);  // nobody else knows the name: do not leave the file behind
    throw;
  }
}
#endif

TAbTempFileStream::~TAbTempFileStream() {
  try {
    Close();
  } catch (...) {
    // Destruction cannot report; Close() is the way to see a flush failure.
  }
}

void TAbTempFileStream::Close() {
  if (!file_) return;
  std::unique_ptr<TFileStream> file = std::move(file_);
  if (!DeleteOnClose) {
    try {
      FlushFileToDisk(handle_);
    } catch (...) {
      file.reset();
      throw;
    }
  }
  file.reset();
  // Once unnamed, the name may belong to another process's file by now.
  if (DeleteOnClose && named_) RemoveFile(fileName_);
}

intptr_t TAbTempFileStream::Handle() const { return file_ ? handle_ : -1; }

TFileStream& TAbTempFileStream::Open() {
  AbAssert(file_ != nullptr, "TAbTempFileStream: the temporary file is closed");
  return *file_;
}

int32_t TAbTempFileStream::Read(void* buffer, int32_t count) {
  // A restarted file may hold older bytes past its size.
  if (count > size_ - position_) count = static_cast<int32_t>(size_ > position_ ? size_ - position_ : 0);
  const int32_t got = Open().Read(buffer, count);
  if (got > 0) position_ += got;
  return got;
}

int32_t TAbTempFileStream::Write(const void* buffer, int32_t count) {
  const int32_t written = Open().Write(buffer, count);
  if (written > 0) {
    position_ += written;
    if (position_ > size_) size_ = position_;
  }
  return written;
}

int64_t TAbTempFileStream::Size() {
  Open();  // a closed stream has no size
  return size_;
}

int64_t TAbTempFileStream::Seek(int64_t offset, int origin) {
  // The end is where this stream's content ends (a restarted file may be
  // longer).
  if (origin == soFromEnd) {
    offset += size_;
    origin = soFromBeginning;
  }
  const int64_t position = Open().Seek(offset, origin);
  if (position >= 0) position_ = position;
  return position;
}

bool TAbTempFileStream::Restart() {
  if (Open().Seek(0, soFromBeginning) != 0) return false;
  position_ = 0;
  size_ = 0;
  return true;
}

void TAbTempFileStream::SetSize(int64_t newSize) {
  TFileStream& file = Open();
  file.SetSize(newSize);
  size_ = newSize;
  position_ = file.Position();
}
