// A private folder under the system's temporary folder for one test, removed
// with everything in it (read-only files and folders too) when the object
// goes, so that tests running in parallel never share files.
#pragma once

#include <string>

namespace testcommon {

class TempFolder {
public:
  // How the folder's path and joined names are written. On POSIX both are '/';
  // on Windows Host gives '\' (as the engine writes paths), Slash gives '/'.
  enum class Separators { Host, Slash };

  // The folder is named "orvade-<label>-<random number>", open to its owner only.
  explicit TempFolder(const std::string& label = "test", Separators separators = Separators::Slash);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder; the '/' in `name` become the
  // folder's separator.
  std::string operator/(const std::string& name) const;

private:
  std::string path_;
  char separator_;
};

// The same folder for a test that manages its life itself (one shared by a
// whole suite, or removed at a chosen moment): created here, removed by
// RemoveTree.
std::string MakeTempFolder(const std::string& label, TempFolder::Separators separators);

// Removes a folder with everything in it, read-only entries included (links
// themselves, never what they point at); no error when it is missing.
void RemoveTree(const std::string& folder);

}  // namespace testcommon
