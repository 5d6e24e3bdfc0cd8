/*
 * A file stream on a Win32 handle, with the position kept by the system alone: Seek always asks
 * SetFilePointerEx, and nothing is remembered between calls. The constructor derives access,
 * sharing and creation from the one mode value and throws when the open fails. Read and Write
 * report a failure as zero bytes, whereas SetSize throws. The destructor closes the handle.
 */
#include <windows.h>

#include "platform/Stream.h"
#include "platform/SysUtils.h"

namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD AccessFor(uint16_t mode) {
  if (mode == fmCreate) return GENERIC_READ | GENERIC_WRITE;
  switch (mode & 0x3) {
    case fmOpenWrite: return GENERIC_WRITE;
    case fmOpenReadWrite: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
  }
}

DWORD ShareFor(uint16_t mode) {
  // As in AccessFor, fmCreate must be recognised before masking; a newly created file is shared
  // with nobody while it is open.
  if (mode == fmCreate) return 0;
  switch (mode & 0xF0) {
    case fmShareExclusive: return 0;
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : fileName_(fileName), handle_(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {
  HANDLE file = CreateFileA(fileName.c_str(), AccessFor(mode), ShareFor(mode), nullptr,
                            mode == fmCreate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // GetLastError is read before the message is put together, since later calls may replace the
    // code.
    const std::string reason = SysErrorMessage(static_cast<int>(GetLastError()));
    if (mode == fmCreate)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(), reason.c_str()));
    throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), reason.c_str()));
  }
  handle_ = reinterpret_cast<intptr_t>(file);
}

TFileStream::~TFileStream() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(handle_));
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  DWORD done = 0;
  // One request is made per call, so a pipe or device may return fewer bytes than asked for before
  // its data ends.
  if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  DWORD done = 0;
  if (!WriteFile(AsHandle(handle_), buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int64_t TFileStream::Seek(int64_t offset, int origin) {
  DWORD method;
  switch (origin) {
    case soFromBeginning: method = FILE_BEGIN; break;
    case soFromCurrent: method = FILE_CURRENT; break;
    case soFromEnd: method = FILE_END; break;
    default: return -1;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  // The result is the new absolute position, whichever origin was used; Seek(0, soFromCurrent)
  // therefore just reads the position.
  if (!SetFilePointerEx(AsHandle(handle_), distance, &result, method)) return -1;
  return result.QuadPart;
}

void TFileStream::SetSize(int64_t newSize) {
  // SetEndOfFile cuts or extends the file at the current file pointer. The position must therefore
  // be saved, the pointer moved to the new end, and the position put back afterwards.
  const int64_t position = Position();
  if (Seek(newSize, soFromBeginning) < 0 || !SetEndOfFile(AsHandle(handle_)))
    throw EStreamError(Format("Cannot set the size of \"%s\". %s", fileName_.c_str(),
                              SysErrorMessage(static_cast<int>(GetLastError())).c_str()));
  // The smaller of the two keeps the position inside the file: after a cut from 100 to 40 bytes,
  // position 70 becomes 40 and position 10 returns to 10.
  Seek(position < newSize ? position : newSize, soFromBeginning);
}
