/*
 * The same handle functions on Win32 calls, with the HANDLE carried inside TFileHandle as an
 * integer. AsHandle and FromHandle are the two crossing points, and FromHandle also maps the
 * system's failure value to InvalidFileHandle. Opening honours the share bits of the mode, and
 * reading and writing loop until the count is reached or the system stops delivering. Failures
 * leave their code for GetLastError.
 */
#include "platform/FileHandle.h"

#include <windows.h>

#include "platform/Stream.h"

namespace {

HANDLE AsHandle(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

TFileHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? InvalidFileHandle : reinterpret_cast<TFileHandle>(handle);
}

}  // namespace

TFileHandle FileOpen(const std::string& fileName, uint16_t mode) {
  DWORD access = GENERIC_READ;
  switch (mode & 0x3) {
    case fmOpenWrite: access = GENERIC_WRITE; break;
    case fmOpenReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: break;
  }
  // The share value says what other openers may do while this handle is open, so denying writes
  // means leaving FILE_SHARE_READ alone. A mode without a listed share value denies nothing.
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  switch (mode & 0xF0) {
    case fmShareExclusive: share = 0; break;
    case fmShareDenyWrite: share = FILE_SHARE_READ; break;
    case fmShareDenyRead: share = FILE_SHARE_WRITE; break;
    default: break;
  }
  return FromHandle(
      CreateFileA(fileName.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TFileHandle FileCreate(const std::string& fileName) {
  // Share mode 0 keeps others from opening the file until the handle is closed; CREATE_ALWAYS
  // empties a file that already exists.
  return FromHandle(CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

void FileClose(TFileHandle handle) {
  if (handle != InvalidFileHandle) CloseHandle(AsHandle(handle));
}

int64_t FileSeek(TFileHandle handle, int64_t offset, int origin) {
  DWORD method;
  switch (origin) {
    case soFromBeginning: method = FILE_BEGIN; break;
    case soFromCurrent: method = FILE_CURRENT; break;
    case soFromEnd: method = FILE_END; break;
    // SetFilePointerEx is not reached for an unknown origin, so the error code is set by hand.
    default: SetLastError(ERROR_INVALID_PARAMETER); return -1;
  }
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(AsHandle(handle), distance, &result, method)) return -1;
  return result.QuadPart;
}

int32_t FileRead(TFileHandle handle, void* buffer, int32_t count) {
  if (count < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  int32_t done = 0;
  // Keep reading until count or the end: callers treat a short result as the end.
  while (done < count) {
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle), out + done, static_cast<DWORD>(count - done), &n, nullptr))
      return done > 0 ? done : -1;
    // ReadFile reports the end of a file as success with zero bytes, not as a failure.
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
    DWORD n = 0;
    // A successful write of zero bytes also ends the loop, which would otherwise repeat forever
    // without progress. As in FileRead, a partial count is returned in preference to -1.
    if (!WriteFile(AsHandle(handle), in + done, static_cast<DWORD>(count - done), &n, nullptr) || n == 0)
      return done > 0 ? done : -1;
    done += static_cast<int32_t>(n);
  }
  return done;
}

bool FileFlush(TFileHandle handle) { return FlushFileBuffers(AsHandle(handle)) != FALSE; }
