// Runs orvade-zip as a separate process, with a private temporary folder, and
// brings the common file helpers into the integration tests' namespace.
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

#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace tooltest {

namespace fs = std::filesystem;

using testcommon::ReadFile;
using testcommon::TempFolder;
using testcommon::WriteFile;

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Every file and folder below root, relative to it.
inline std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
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
                              const std::string& environment = "", const std::string& workingFolder = "") {
  const TempFolder capture("capture");
  std::string command = workingFolder.empty() ? "" : "cd " + Quote(workingFolder) + " && ";
  command += "env -u ORVADE_ZIP_PASSWORD TMPDIR=" + Quote(tempDir) + " " + environment + " " +
             Quote(std::string(ORVADE_BIN_DIR) + "/orvade-zip");
  for (const std::string& arg : args) command.append(" ").append(Quote(arg));
  command += " </dev/null >" + Quote(capture / "out") + " 2>" + Quote(capture / "err");
  RunResult result;
  const int status = std::system(command.c_str());
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(capture / "out");
  result.Err = ReadFile(capture / "err");
  return result;
}

}  // namespace tooltest
