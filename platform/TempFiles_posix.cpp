#include "platform/TempFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/SysUtils.h"

namespace {

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string SystemTempFolder() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  if (fromEnvironment && *fromEnvironment && DirectoryExists(fromEnvironment)) {
    std::string folder = fromEnvironment;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return "/tmp";
}

std::string FixedTempFileName(const std::string& folder, const std::string& prefix, unsigned number) {
  return JoinFolder(folder, prefix + Format("%X", number) + ".TMP");
}

namespace {

// Random numbers, so that other processes with the same prefix rarely
// collide; O_EXCL makes a collision a retry instead of a shared file. One
// generator per thread, seeded once: seeding costs more than a whole
// extraction of a small entry.
unsigned NextTempNumber() {
  static std::atomic<unsigned> sequence{0};
  thread_local std::mt19937 generator = [] {
    std::random_device device;
    return std::mt19937(device() ^ (static_cast<unsigned>(getpid()) << 16) ^ sequence++);
  }();
  return generator();
}

}  // namespace

intptr_t OpenUniqueTempFile(const std::string& folder, const std::string& prefix, std::string& fileName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned number = NextTempNumber();
    if (number < 2) continue;  // 1 is the fixed name that is handed out uncreated
    std::string name = FixedTempFileName(folder, prefix, number);
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fileName = std::move(name);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  fileName.clear();
  return -1;
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
  std::string name;
  const intptr_t fd = OpenUniqueTempFile(folder, prefix, name);
  if (fd >= 0) close(static_cast<int>(fd));
  return name;
}

intptr_t OpenUnnamedTempFile(const std::string& folder, const std::string& prefix, std::string& fileName) {
#ifdef O_TMPFILE
  // A file that never has a name: nothing can be left behind, not even by a
  // kill between creating and unlinking.
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    unsigned number;
    do number = NextTempNumber();
    while (number < 2);
    fileName = FixedTempFileName(folder, prefix, number);
    return fd;
  }
#endif
  // File systems without unnamed files: the name lives only between these
  // two calls.
  const intptr_t handle = OpenUniqueTempFile(folder, prefix, fileName);
  if (handle >= 0) unlink(fileName.c_str());
  return handle;
}
