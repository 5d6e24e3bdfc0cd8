#include "platform/PendingFile.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

HANDLE AsHandle(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

bool MarkForDeletion(HANDLE file, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// A name for the file while it is written; hidden, and unique to this
// process and call.
std::string PendingName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  char name[64];
  std::snprintf(name, sizeof name, ".~orvade-%lu-%u-%llx.tmp", GetCurrentProcessId(),
                counter.fetch_add(1, std::memory_order_relaxed), static_cast<unsigned long long>(GetTickCount64()));
  return folder + name;
}

// Renames the open file over `target` through its handle, replacing what
// stands there; the name is in the system's ANSI code page, as every path of
// this program.
bool RenameByHandle(HANDLE file, const std::string& target) {
  const int length = MultiByteToWideChar(CP_ACP, 0, target.c_str(), static_cast<int>(target.size()), nullptr, 0);
  if (length <= 0) return false;
  std::vector<char> block(sizeof(FILE_RENAME_INFO) + (static_cast<size_t>(length) + 1) * sizeof(WCHAR), 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(length * sizeof(WCHAR));
  MultiByteToWideChar(CP_ACP, 0, target.c_str(), static_cast<int>(target.size()), rename->FileName, length);
  return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(block.size())) != FALSE;
}

}  // namespace

std::unique_ptr<TPendingFile> TPendingFile::Create(const std::string& target, const TOutputFolder* folder) {
  (void)folder;  // nothing is held on this system: the target's path is used
  std::unique_ptr<TPendingFile> pending(new TPendingFile());
  pending->target_ = target;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    pending->pendingName_ = PendingName(target);
    file = CreateFileA(pending->pendingName_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // Marked at once: from here the system deletes it with its handle, also
  // when the process is killed.
  if (!MarkForDeletion(file, true)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    DeleteFileA(pending->pendingName_.c_str());
    SetLastError(error);
    return nullptr;
  }
  pending->handle_ = reinterpret_cast<TFileHandle>(file);
  pending->file_ = std::make_unique<TFileStream>(target, TFileStream::OpenHandle{pending->handle_, 0});
  return pending;
}

TPendingFile::~TPendingFile() {
  if (!placed_ && file_) MarkForDeletion(AsHandle(handle_), true);
  file_.reset();
}

TPendingFile::TPlaced TPendingFile::PutInPlace() {
  const HANDLE file = AsHandle(handle_);
  // A read-only file at the name refuses to be replaced: it loses the
  // attribute first and gets it back when the rename fails.
  const DWORD existing = GetFileAttributesA(target_.c_str());
  const bool readOnly = existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) &&
                        !(existing & FILE_ATTRIBUTE_DIRECTORY);
  if (readOnly) SetFileAttributesA(target_.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
  if (!MarkForDeletion(file, false)) return TPlaced::Refused;
  if (!RenameByHandle(file, target_)) {
    const DWORD error = GetLastError();
    MarkForDeletion(file, true);
    if (readOnly) SetFileAttributesA(target_.c_str(), existing);
    SetLastError(error);
    return TPlaced::Refused;
  }
  placed_ = true;
  // Closed at once: the file was opened shared with nobody, and the caller
  // now gives it the entry's date and attributes by name.
  file_.reset();
  handle_ = InvalidFileHandle;
  return TPlaced::Placed;
}
