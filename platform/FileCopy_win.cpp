#include "platform/FileCopy.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

HANDLE AsHandle(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// Attributes with which CopyFileA refuses to replace an existing file.
constexpr DWORD kRefusedByCopy = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// The target is opened shared with nobody, so that nobody reads it half
// written, and never through a link: with FILE_FLAG_OPEN_REPARSE_POINT a link
// that takes the file's place meanwhile is opened itself, and seen as one.
constexpr DWORD kTargetFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// Removes a symbolic link to a file standing at name: DeleteFileA removes the
// link itself, never what it leads to. A link to a folder (a junction or a
// folder's symbolic link) is refused like a folder: removing one is left to
// RemoveDirectoryA, which Wine carries out on the folder the link leads to.
bool RemoveFileLink(const std::string& name, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteFileA(name.c_str()) != FALSE;
}

// Opens an existing regular file for writing. A read-only file is replaced
// like any other: its attribute is cleared first (the system neither writes
// nor deletes a read-only file, and a half-written one must go) and put
// back when the file cannot be opened (held open by another program, access
// denied), so that a refused replacement leaves it as it was. It is left
// writable for the caller, who applies the attributes it wants.
HANDLE OpenExisting(const std::string& target, DWORD attributes) {
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (readOnly && !SetFileAttributesA(target.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL))
    return INVALID_HANDLE_VALUE;
  const HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kTargetFlags, nullptr);
  if (out == INVALID_HANDLE_VALUE && readOnly) {
    const DWORD error = GetLastError();
    SetFileAttributesA(target.c_str(), attributes);
    SetLastError(error);
  }
  return out;
}

enum class Opened { File, Retry, Failed };

// Checks what the open handle of an existing target really is before a byte
// of it changes, then empties it. A link that took the file's place after it
// was looked at is left for the next round.
Opened EmptyExisting(HANDLE out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(out, &info)) return Opened::Failed;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return Opened::Retry;
  return SetEndOfFile(out) ? Opened::File : Opened::Failed;
}

// Opens the target for the copy. A name that nothing stands at is created
// (CREATE_NEW: `created`), so that nothing planted meanwhile is written
// through. What stands at the name is never followed: a link to a file is
// removed and a file created in its place; a folder, or a link to one, is
// refused; a regular file is emptied and rewritten. The source itself can
// never be opened here, as its own open handle, which must read, conflicts with
// an open shared with nobody: copying a file onto itself would empty it
// before reading it.
HANDLE OpenTarget(const std::string& target, bool& created) {
  created = false;
  // A few rounds, in case the name changes hands while it is looked at.
  for (int round = 0; round < 4; ++round) {
    // GetFileAttributesA describes a reparse point itself, not what it leads to.
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
      const HANDLE fresh = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, kTargetFlags, nullptr);
      if (fresh != INVALID_HANDLE_VALUE) {
        created = true;
        return fresh;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (!RemoveFileLink(target, attributes)) return INVALID_HANDLE_VALUE;
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE out = OpenExisting(target, attributes);
    if (out == INVALID_HANDLE_VALUE) return out;
    const Opened state = EmptyExisting(out);
    if (state == Opened::File) return out;
    const DWORD error = GetLastError();
    CloseHandle(out);
    if (state == Opened::Failed) {
      // Nothing of it changed: it stays as it was, attributes included.
      if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(target.c_str(), attributes);
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE out, const char* data, DWORD count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(out, data, count, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += written;
    count -= written;
  }
  return true;
}

// Moves every byte of `in`, from its start, to `out`, and puts the source's
// file position back where it was. `size` is what the source is expected to
// hold: small files get a buffer of their own size, not the whole megabyte.
bool CopyAll(HANDLE in, HANDLE out, uint64_t size) {
  LARGE_INTEGER zero = {}, position = {};
  if (!SetFilePointerEx(in, zero, &position, FILE_CURRENT) || !SetFilePointerEx(in, zero, nullptr, FILE_BEGIN))
    return false;
  const uint64_t bufferSize = std::min<uint64_t>(std::max<uint64_t>(size, 1), 1 << 20);
  std::vector<char> buffer(static_cast<size_t>(bufferSize));
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    ok = ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != FALSE &&
         WriteAll(out, buffer.data(), got);
    if (!ok || got == 0) break;
  }
  const DWORD error = GetLastError();
  SetFilePointerEx(in, position, nullptr, FILE_BEGIN);
  SetLastError(error);
  return ok;
}

// Copies into the open target, lets `finish` (when given) touch it up, and
// closes it. A target that did not receive every byte is removed.
bool FillTarget(HANDLE in, uint64_t size, HANDLE out, const std::string& target,
                const std::function<void(TFileHandle)>* finish) {
  bool ok = CopyAll(in, out, size);
  DWORD error = ok ? 0 : GetLastError();
  if (ok && finish != nullptr) {
    try {
      (*finish)(reinterpret_cast<TFileHandle>(out));
    } catch (...) {
      CloseHandle(out);
      DeleteFileA(target.c_str());
      throw;
    }
  }
  if (!CloseHandle(out) && ok) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileA(target.c_str());
    SetLastError(error);
  }
  return ok;
}

// Replaces an existing regular file. CopyFileA refuses read-only and hidden
// targets, so those attributes are cleared first (the caller applies the
// attributes it wants afterwards) and put back when the copy fails.
bool ReplaceExistingFile(const std::string& source, const std::string& target, DWORD attributes) {
  const DWORD cleared = attributes & ~kRefusedByCopy;
  const bool clear = (attributes & kRefusedByCopy) != 0;
  if (clear && !SetFileAttributesA(target.c_str(), cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL)) return false;
  // CopyFileA replaces the target and removes a partial copy itself.
  if (CopyFileA(source.c_str(), target.c_str(), FALSE)) return true;
  const DWORD error = GetLastError();
  if (clear) SetFileAttributesA(target.c_str(), attributes);
  SetLastError(error);
  return false;
}

}  // namespace

bool CopyOpenFileOver(TFileHandle source, const std::string& target, const std::function<void(TFileHandle)>& finishNew,
                      bool& finished) {
  finished = false;
  const HANDLE in = AsHandle(source);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(in, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  bool created = false;
  const HANDLE out = OpenTarget(target, created);
  if (out == INVALID_HANDLE_VALUE) return false;
  const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (!created || !finishNew) return FillTarget(in, size, out, target, nullptr);
  finished = FillTarget(in, size, out, target, &finishNew);
  return finished;
}

bool CopyFileOver(const std::string& source, const std::string& target) {
  // A few rounds, in case the name changes hands while it is looked at.
  for (int round = 0; round < 4; ++round) {
    // GetFileAttributesA describes a reparse point itself, not what it leads to.
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) return false;
      // A new file: created only where nothing stands, so nothing planted
      // meanwhile is written through.
      if (CopyFileA(source.c_str(), target.c_str(), TRUE)) return true;
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (!RemoveFileLink(target, attributes)) return false;
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    return ReplaceExistingFile(source, target, attributes);
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}
