#pragma once
// A private folder for one test, removed with everything in it afterwards, so
// that tests running in parallel never share files.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

class ScratchFolder {
public:
  ScratchFolder() {
    namespace fs = std::filesystem;
    std::random_device device;
    std::mt19937 generator(device());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / ("orvade-test-" + std::to_string(generator()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) path_ = candidate.generic_string();
    }
    if (path_.empty()) throw std::runtime_error("cannot create a scratch folder");
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  }
  ~ScratchFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Restore write permission first so that read-only test files go too.
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};
