/*
 * Carries out durable file changes with Win32 calls, leaving the reason for a failure in the
 * thread's last-error value. Renames are written through and files are flushed one by one, while
 * folder flushes only check that the folder exists. Attributes decide much here: reparse points
 * count as Other, and the read-only flag is lifted where it would block a flush or a removal.
 * Clean-up calls can change the last error, so it is saved and set again around them.
 */
#include "platform/DurableFiles.h"

#include <windows.h>

namespace {

// Lets callers test a failed open against the one value used on both systems.
TFileHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? InvalidFileHandle : reinterpret_cast<TFileHandle>(handle);
}

// The volume that holds an existing path, as a serial number.
bool VolumeSerialOf(const std::string& path, DWORD& serial) {
  char root[MAX_PATH + 1];
  if (!GetVolumePathNameA(path.c_str(), root, sizeof root)) return false;
  return GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) != FALSE;
}

}  // namespace

PathKind KindOfPath(const std::string& path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return PathKind::Missing;
  // Tested before the folder bit, because a junction or folder link carries both and must not be
  // walked into.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Other;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  // The size arrives in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  if (size) *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return PathKind::File;
}

bool RenamePath(const std::string& from, const std::string& to, bool replaceExisting) {
  // MOVEFILE_COPY_ALLOWED is left out, so a move of a file to another volume fails instead of
  // turning into a copy that could stop halfway.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
  return MoveFileExA(from.c_str(), to.c_str(), flags) != FALSE;
}

bool FlushFileByName(const std::string& path) {
  // FlushFileBuffers needs a handle with write access; a read-only file loses
  // its attribute for the time of the flush.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  bool flushed = false;
  // Holds the reason of a failed open. After a successful open it is replaced by the result of the
  // flush, before CloseHandle can disturb it.
  DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE) {
    flushed = FlushFileBuffers(file) != FALSE;
    error = GetLastError();
    CloseHandle(file);
  }
  // Puts the original attributes back whether or not the open and the flush worked; the saved
  // error is then restored over whatever this call left.
  if (readOnly) SetFileAttributesA(path.c_str(), attributes);
  SetLastError(error);
  return flushed;
}

bool FlushFolder(const std::string& folder) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // The attribute query succeeded and so left no error of its own; this gives the caller a
    // reason.
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  return true;
}

// Stops at the first file that fails, so the later ones may be unflushed when this returns false.
bool FlushFilesBelow(const std::string& root, const std::vector<std::string>& files) {
  (void)root;
  for (const std::string& file : files)
    if (!FlushFileByName(file)) return false;
  return true;
}

bool FlushFoldersBelow(const std::string& root, const std::vector<std::string>& folders) {
  (void)root;
  for (const std::string& folder : folders)
    if (!FlushFolder(folder)) return false;
  return true;
}

bool OnSameVolume(const std::string& a, const std::string& b) {
  DWORD first = 0, second = 0;
  // Volumes are compared by serial number, and a path whose volume cannot be queried counts as not
  // on the same one.
  return VolumeSerialOf(a, first) && VolumeSerialOf(b, second) && first == second;
}

bool CopyFileMetadata(const std::string&, const std::string&) { return true; }

bool RemoveEmptyFolder(const std::string& folder) { return RemoveDirectoryA(folder.c_str()) != FALSE; }

bool RemoveFileForced(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // DeleteFileA refuses read-only files, hence the step above. Its own error is what the caller
  // sees, even when the attributes could not be read.
  return DeleteFileA(path.c_str()) != FALSE;
}

bool CreatePrivateFolder(const std::string& folder) {
  // The folders used lie beside the web root or in the user's own temporary
  // folder, both of which Windows already keeps from other users.
  if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  // The same error code comes back when a file has the name, so the kind is checked; a file or a
  // reparse point is refused.
  return KindOfPath(folder) == PathKind::Folder;
}

void HideFolder(const std::string& folder) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  // The bit is added to the existing attributes, since SetFileAttributesA replaces the whole set.
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(folder.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

TFileHandle OpenExclusiveFile(const std::string& path, bool create, bool& heldElsewhere) {
  heldElsewhere = false;
  // No sharing at all: while one process holds the file, every other open fails.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_NEW : OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only a sharing violation means that someone holds the file. With CREATE_NEW, a file that
  // already exists fails with another code and leaves the flag false.
  if (file == INVALID_HANDLE_VALUE) heldElsewhere = GetLastError() == ERROR_SHARING_VIOLATION;
  return FromHandle(file);
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
  // A folder normally yields at least "."; an empty drive root has no such entry and reports
  // ERROR_FILE_NOT_FOUND, which counts as an empty list. A missing folder gives a different code
  // and so false.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = data.cFileName;
    // In a do-while loop, continue goes on to the condition, so FindNextFileA still advances.
    if (name == "." || name == "..") continue;
    FolderEntry item{name, PathKind::File, 0};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      item.kind = PathKind::Other;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      item.kind = PathKind::Folder;
    } else {
      item.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    entries.push_back(item);
  } while (FindNextFileA(search, &data));
  const DWORD error = GetLastError();
  FindClose(search);
  SetLastError(error);
  // The loop also ends when reading fails midway; only ERROR_NO_MORE_FILES proves the list
  // complete. On false, entries may hold a part of it.
  return error == ERROR_NO_MORE_FILES;
}
