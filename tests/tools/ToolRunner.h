// Runs orvade-zip as a separate process, with a private temporary folder, and
// offers the small file helpers the integration tests share.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;

// A fresh folder under the system temporary folder, removed at the end.
class TempFolder {
public:
  explicit TempFolder(const std::string& tag) {
    std::string pattern = (fs::temp_directory_path() / ("orvade-" + tag + "-XXXXXX")).string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every file and folder below root, relative to it.
inline std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    names.push_back(fs::relative(it->path(), root).string());
  return names;
}

struct RunResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs orvade-zip with args, without a terminal; TMPDIR points at tempDir so
// that temporary files can be counted afterwards; ORVADE_ZIP_PASSWORD is
// cleared unless given. With workingFolder it runs there, so that relative
// names are shown as typed.
inline RunResult RunOrvadeZip(const std::vector<std::string>& args, const std::string& tempDir,
                              const std::string& environment = "",
                              const std::string& workingFolder = "") {
  const TempFolder capture("capture");
  std::string command = workingFolder.empty() ? "" : "cd " + Quote(workingFolder) + " && ";
  command += "env -u ORVADE_ZIP_PASSWORD TMPDIR=" + Quote(tempDir) + " " + environment + " " +
             Quote(std::string(ORVADE_BIN_DIR) + "/orvade-zip");
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " </dev/null >" + Quote(capture / "out") + " 2>" + Quote(capture / "err");
  RunResult result;
  const int status = std::system(command.c_str());
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(capture / "out");
  result.Err = ReadFile(capture / "err");
  return result;
}

}  // namespace tooltest
