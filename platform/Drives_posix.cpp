#include "platform/Drives.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace {

// The nearest folder of path that exists, so that a file about to be created
// can be asked about.
std::string NearestExistingFolder(const std::string& path) {
  std::string folder = ExpandFileName(path);
  while (folder.size() > 1 && !DirectoryExists(folder)) {
    const size_t slash = folder.find_last_of('/', folder.size() - 2);
    folder = slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
  }
  return folder.empty() ? "/" : folder;
}

bool QueryFileSystem(const std::string& path, struct statvfs& info) {
  return statvfs(NearestExistingFolder(path).c_str(), &info) == 0;
}

}  // namespace

TDriveKind DriveKindOf(const std::string& root) {
  return DirectoryExists(NearestExistingFolder(root)) ? dkFixed : dkNoRootDir;
}

bool DriveGeometry(const std::string& root, uint32_t& bytesPerSector, uint32_t& sectorsPerCluster,
                   uint64_t& freeClusters) {
  struct statvfs info;
  if (!QueryFileSystem(root, info)) return false;
  // One "sector" per fragment: the product gives the bytes available.
  bytesPerSector = static_cast<uint32_t>(info.f_frsize);
  sectorsPerCluster = 1;
  freeClusters = static_cast<uint64_t>(info.f_bavail);
  return true;
}

int64_t FreeBytesAvailable(const std::string& path) {
  struct statvfs info;
  if (!QueryFileSystem(path, info)) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int SetDriveVolumeLabel(const std::string&, const std::string&) { return ENOTSUP; }
