// File and folder utilities over the platform layer: folder chains, temporary
// files, short paths, file collection, dates, attributes, flushing and sizes.
#include "platform/FileAttributes.h"
#include "platform/FileHandle.h"
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"

#include <cerrno>
#include <vector>

bool IsExistingFolder(const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return false;
  return DirectoryExists(name);
}

namespace {

// The level of the first folder that may need creating: after the root, after
// "\\server\share" for a UNC path, and the very first component of a relative
// path (which has no root to skip).
int32_t FirstCreatableLevel(const std::string& path) {
  constexpr char d = AbPathDelim;
  if (d == '\\' && path.find("\\\\") != std::string::npos) return 5;
  const bool rooted = !path.empty() && path[0] == d;
  const bool hasDrive = d == '\\' && path.find(':') != std::string::npos;
  return rooted || hasDrive ? 2 : 1;
}

}  // namespace

void ForceFolderChain(const std::string& path) {
  // Mostly only the last folder is missing: one call makes it.
  if (!path.empty() && CreateDir(path)) return;
  if (IsExistingFolder(path)) return;

  std::vector<size_t> ends;  // lengths of the creatable prefixes, outermost first
  for (int32_t level = FirstCreatableLevel(path);; ++level) {
    ends.push_back(static_cast<size_t>(PrefixBeforeBackslash(path, level)));
    if (ends.back() >= path.size()) break;
  }
  // Look for the deepest folder that exists from the inside out, so that a
  // deep chain costs a look-up per missing folder, not per folder.
  size_t missing = ends.size();
  // The whole path was just found not to be a folder.
  if (missing > 0 && ends[missing - 1] >= path.size()) --missing;
  while (missing > 0) {
    const std::string prefix = path.substr(0, ends[missing - 1]);
    if (prefix.empty() || IsExistingFolder(prefix)) break;
    --missing;
  }
  for (size_t i = missing; i < ends.size(); ++i) {
    const std::string prefix = path.substr(0, ends[i]);
    if (prefix.empty() || CreateDir(prefix)) continue;
    const int error = GetLastOSError();
    // A folder made by someone else meanwhile is as good as one made here.
    if (!IsExistingFolder(prefix))
      throw EInOutError(Format("Cannot create folder \"%s\": %s", prefix.c_str(), SysErrorMessage(error).c_str()),
                        error);
  }
}

namespace {

std::string TempFolderFor(const std::string& folder) {
  return !folder.empty() && IsExistingFolder(folder) ? folder : SystemTempFolder();
}

}  // namespace

std::string TempFileNameIn(const std::string& folder, bool create) {
  const std::string where = TempFolderFor(folder);
  if (create) return CreateUniqueTempFile(where, "VMS");
  return FixedTempFileName(where, "VMS", 1);
}

std::string CreateTempFile(const std::string& folder) { return TempFileNameIn(folder, true); }

#ifndef _WIN32
intptr_t CreateOpenTempFile(const std::string& folder, std::string& fileName) {
  return OpenUniqueTempFile(TempFolderFor(folder), "VMS", fileName);
}
#endif

std::string ShortPathOf(const std::string& path) {
  constexpr char d = AbPathDelim;
  std::string drive, folder, fileName;
  SplitPath(path, drive, folder, fileName);
  std::string lookup;  // the path so far as given, for the searches
  if (d == '\\') {
    lookup = drive + d;
  } else if (!folder.empty() && folder[0] == d) {
    lookup = std::string(1, d);
    folder.erase(0, 1);
  }
  std::string result = lookup;
  std::vector<std::string> folders;
  SplitFolders(folder, folders);
  TSearchEntry entry;
  for (const std::string& part : folders) {
    lookup += part;
    if (!FindFirstEntry(lookup, faDirectory | faHidden | faSysFile, entry)) throw EAbException("Path not found");
    // This platform keeps one name per entry: the long name is the short one.
    result += entry.Name + d;
    lookup += d;
  }
  if (!FindFirstEntry(lookup + fileName, faReadOnly | faHidden | faSysFile | faArchive, entry)) throw EAbFileNotFound();
  return result + entry.Name;
}

void CollectFiles(const std::string& mask, uint32_t attributes, std::vector<std::string>& list, bool recursive) {
  constexpr char d = AbPathDelim;
  size_t split = mask.size();
  while (split > 0 && mask[split - 1] != d && !(d == '\\' && mask[split - 1] == ':')) --split;
  const std::string folder = mask.substr(0, split);
  const std::string namePattern = UpperCaseAscii(mask.substr(split));

  for (const TSearchEntry& entry : FindEntries(mask, attributes))
    if (WildcardMatch(UpperCaseAscii(entry.Name), 1, namePattern, 1)) list.push_back(folder + entry.Name);

  if (!recursive) return;
  for (const TSearchEntry& entry : FindEntries(folder + "*.*", faDirectory)) {
    if (!(entry.Attr & faDirectory) || entry.Name == "." || entry.Name == "..") continue;
    CollectFiles(folder + entry.Name + d + mask.substr(split), attributes, list, true);
  }
}

namespace {

bool LocalDateTimeOf(uint32_t dosDateTime, TLocalDateTime& when) {
  TAbDosDateTime value;
  if (!UnpackDosDateTime(dosDateTime, value)) return false;
  when.Year = value.Year;
  when.Month = value.Month;
  when.Day = value.Day;
  when.Hour = value.Hour;
  when.Minute = value.Minute;
  when.Second = value.Second;
  return true;
}

}  // namespace

int32_t SetFileDosDate(const std::string& fileName, uint32_t dosDateTime) {
  TLocalDateTime when;
  if (!LocalDateTimeOf(dosDateTime, when)) return EINVAL;
  return SetFileLastWriteLocal(fileName, when);
}

void SetFileAttrs(const std::string& fileName, uint32_t attributes) { SetEntryAttributes(fileName, attributes); }

#ifndef _WIN32
int32_t SetOpenFileDosDate(intptr_t handle, uint32_t dosDateTime) {
  TLocalDateTime when;
  if (!LocalDateTimeOf(dosDateTime, when)) return EINVAL;
  return SetOpenFileLastWriteLocal(handle, when);
}

void SetOpenFileAttrs(intptr_t handle, uint32_t attributes) { SetOpenFileEntryAttributes(handle, attributes); }
#endif

void FlushFileToDisk(intptr_t handle) {
  if (FileFlush(handle)) return;
  const int error = GetLastOSError();
  throw EOSError(Format("System Error.  Code: %d.\n%s", error, SysErrorMessage(error).c_str()), error);
}

int64_t SizeOfFile(const std::string& fileName) {
  TSearchEntry entry;
  if (!FindFirstEntry(fileName, faAnyFile, entry)) return -1;
  return entry.Size;
}
