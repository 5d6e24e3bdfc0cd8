// The base folder and the rule that turns an entry's name into its output
// path under that folder.
#include <filesystem>
#include <system_error>

#include "archive/AbArcTyp.h"
#include "platform/FileSystem.h"
#include "platform/OutputFolder.h"

namespace {

// Ends the folder part of a path. On Windows a drive colon ends it too; on
// POSIX a colon is an ordinary character of a file name.
bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == AbPathDelim || c == ':';
#else
  return c == AbPathDelim;
#endif
}

size_t LastSeparator(const std::string& Path) {
  for (size_t i = Path.size(); i > 0; --i)
    if (IsPathSeparator(Path[i - 1])) return i - 1;
  return std::string::npos;
}

bool HasParentComponent(const std::string& Name) {
  size_t start = 0;
  while (start <= Name.size()) {
    size_t end = Name.find(AbPathDelim, start);
    if (end == std::string::npos) end = Name.size();
    if (Name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// Something other than a folder stands at Path: a file, or a link (one that
// leads nowhere too), which extraction would replace.
bool IsExistingFile(const std::string& Path) {
  std::error_code error;
  auto status = std::filesystem::symlink_status(Path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

bool TAbArchive::OutputPathFor(const std::string& BaseDirectory, std::string& Name, TAbExtractOptions ExtractOptions,
                               const TAbConfirmOverwriteEvent& ConfirmOverwrite) {
  return OutputPathFor(BaseDirectory, Name, ExtractOptions, ConfirmOverwrite, nullptr);
}

namespace {

// The folder part of an output path: up to its last separator, without that
// one separator.
std::string FolderOfPath(const std::string& Path) {
  size_t folderEnd = LastSeparator(Path);
  std::string folder = folderEnd == std::string::npos ? std::string() : Path.substr(0, folderEnd + 1);
  if (!folder.empty() && folder.back() == AbPathDelim) folder.pop_back();
  return folder;
}

// Makes sure that the folder of an output path is an existing folder that no
// link below the base folder leads to, creating it when the options allow.
// `found` is what a look-up without links already learnt about it.
void EnsureFolder(const std::string& BaseDirectory, const std::string& folder, TAbExtractOptions ExtractOptions,
                  TFolderFound found) {
  // A folder below the base folder that is a link would carry the file, and
  // the folders created for it, out of the base folder: refused before either.
  // A missing component reached without links needs no search for them.
  if (found != TFolderFound::Missing) {
    const std::string link = FirstLinkBelow(BaseDirectory, folder, found);
    if (!link.empty())
      throw EAbException(Format("Cannot extract file - the output path goes through a link: %s", link.c_str()));
  }
  // What the look for links found at the folder answers for it, except that
  // a name with wildcards never counts as an existing folder.
  bool folderExists = found == TFolderFound::Existing && folder.find_first_of("*?") == std::string::npos;
  if (found == TFolderFound::Unknown) folderExists = IsExistingFolder(folder);
  if (!folder.empty() && !folderExists) {
    if (ExtractOptions & eoCreateDirs)
      ForceFolderChain(folder);
    else
      throw EAbNoSuchDirectory();
  }
}

}  // namespace

bool TAbArchive::PlannedOutputPath(const std::string& BaseDirectory, const std::string& Name,
                                   TAbExtractOptions ExtractOptions, std::string& Path) {
  // A name ends at its first zero byte: the system would stop there when the
  // file is created, so the checks below must see exactly that text.
  std::string name = Name.substr(0, Name.find('\0'));
  for (char& c : name)
    if (c == '/') c = AbPathDelim;

  // Names that would climb out of the base folder are never written.
  if (HasParentComponent(name)) return false;
  if (BaseDirectory.empty() && ((!name.empty() && name[0] == AbPathDelim) || name.find(':') != std::string::npos))
    return false;

  Path = BaseDirectory;
  if (!Path.empty() && Path.back() != AbPathDelim) Path += AbPathDelim;
  if (ExtractOptions & eoRestorePath) {
    Path += name;
  } else {
    size_t last = LastSeparator(name);
    Path += last == std::string::npos ? name : name.substr(last + 1);
  }
  return true;
}

bool TAbArchive::OutputPathFor(const std::string& BaseDirectory, std::string& Name, TAbExtractOptions ExtractOptions,
                               const TAbConfirmOverwriteEvent& ConfirmOverwrite, TOutputFolder* Folder) {
  bool confirm = true;
  std::string path;
  if (!PlannedOutputPath(BaseDirectory, Name, ExtractOptions, path)) return false;

  const std::string folder = FolderOfPath(path);
  // A folder held for the entry before is taken as it is: whether it still
  // stands there is checked when the file is created in it. A folder with
  // wildcards in its name never counts as existing, so it is never held.
  const bool holdable = Folder != nullptr && !folder.empty() && folder.find_first_of("*?") == std::string::npos;
  bool held = holdable && Folder->Holds(folder);
  if (!held) {
    const TFolderFound found = holdable ? Folder->Hold(BaseDirectory, folder) : TFolderFound::Unknown;
    held = found == TFolderFound::Existing;
    if (!held) {
      EnsureFolder(BaseDirectory, folder, ExtractOptions, found);
      if (holdable) held = Folder->Hold(BaseDirectory, folder) == TFolderFound::Existing;
    }
  }

  std::string inFolder;
  if (ConfirmOverwrite &&
      (held && Folder->NameInHeld(path, inFolder) ? Folder->FileExistsIn(inFolder) : IsExistingFile(path)))
    ConfirmOverwrite(path, confirm);
  if (confirm) Name = path;
  return confirm;
}

void TAbArchive::MakeOutputFolder(const std::string& BaseDirectory, const std::string& Name) {
  std::string name = Name.substr(0, Name.find('\0'));
  for (char& c : name)
    if (c == '/') c = AbPathDelim;
  while (!name.empty() && name.front() == AbPathDelim) name.erase(0, 1);
  while (!name.empty() && name.back() == AbPathDelim) name.pop_back();
  if (name.empty()) return;
  if (HasParentComponent(name) || name.find(':') != std::string::npos)
    throw EAbException(Format("Cannot extract file - the name leaves the output folder: %s", Name.c_str()));
  std::string path = BaseDirectory;
  if (!path.empty() && path.back() != AbPathDelim) path += AbPathDelim;
  path += name;
  // As for a file in the folder below it: the same search for links, the
  // same creation of what is missing.
  EnsureFolder(BaseDirectory, path, eoCreateDirs, TFolderFound::Unknown);
}

void TAbArchive::SetBaseDirectory(const std::string& Value) {
  std::string folder = Value;
  if (folder.size() > 1 && folder.back() == AbPathDelim && folder[folder.size() - 2] != ':') folder.pop_back();
  if (!folder.empty() && !IsExistingFolder(folder)) throw EAbNoSuchDirectory();
  FBaseDirectory = folder;
}
