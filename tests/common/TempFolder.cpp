#include "tests/common/TempFolder.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testcommon {

namespace fs = std::filesystem;

namespace {

char SeparatorOf(TempFolder::Separators separators) {
#ifdef _WIN32
  return separators == TempFolder::Separators::Host ? '\\' : '/';
#else
  (void)separators;
  return '/';
#endif
}

}  // namespace

std::string MakeTempFolder(const std::string& label, TempFolder::Separators separators) {
  const char separator = SeparatorOf(separators);
  // A fresh random name, created atomically: create_directory is false when
  // the folder already exists, and then the next name is tried.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("orvade-" + label + "-" + std::to_string(random() % 1000000000000ULL));
    std::error_code error;
    if (!fs::create_directory(candidate, error)) continue;
    // For the owner only, as mkdtemp makes it; a test that lets another user
    // in opens it up itself.
    fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
    std::string path = separator == '/' ? candidate.generic_string() : candidate.string();
    while (path.size() > 1 && path.back() == separator) path.pop_back();
    return path;
  }
  throw std::runtime_error("cannot create a temporary folder under " + base.string());
}

TempFolder::TempFolder(const std::string& label, Separators separators)
    : path_(MakeTempFolder(label, separators)), separator_(SeparatorOf(separators)) {}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::string TempFolder::operator/(const std::string& name) const {
  std::string joined = path_ + separator_ + name;
  for (size_t i = path_.size(); i < joined.size(); ++i)
    if (joined[i] == '/') joined[i] = separator_;
  return joined;
}

#ifdef _WIN32
// Joins names as text: tests may leave names that hold a ':' (Wine creates
// them), which std::filesystem would read as a drive, walking the base
// folder again or another drive.
void RemoveTree(const std::string& folder) {
  if (folder.empty()) return;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(folder.c_str());
}
#else
void RemoveTree(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  // Write permission first, so that read-only files and folders go too.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  ignored.clear();
  fs::remove_all(folder, ignored);
}
#endif

}  // namespace testcommon
