// Drive letters, removable drives, free space and volume labels.
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "support/AbUtils.h"

namespace {

constexpr bool kHasDrives = AbPathDelim == '\\';

// The root that the drive queries are asked about: "X:\" (or "\\server\share\")
// where drives exist, the path itself elsewhere (every path is on one tree).
std::string DriveRootFor(const std::string& name) {
  if (!kHasDrives) return name;
  std::string drive, folder, fileName;
  SplitPath(name, drive, folder, fileName);
  // A name without a drive is on the current one. The added separator makes SplitPath count the
  // last part as a folder; without it, the share of a current folder "\\server\share" would be
  // taken for a file name and drop out of the drive.
  if (drive.empty()) SplitPath(CurrentFolder() + AbPathDelim, drive, folder, fileName);
  return drive + AbPathDelim;
}

}  // namespace

char DriveLetterOf(const std::string& name) {
  const std::string expanded = ExpandFileName(name);
  if (kHasDrives && expanded.find(':') != std::string::npos) return expanded[0];
  return 'A';
}

// Where drives exist, an expanded name without a colon, such as a share, counts as not removable.
bool IsOnRemovableDrive(const std::string& name) {
  const std::string expanded = ExpandFileName(name);
  if (!kHasDrives) return DriveKindOf(expanded) == dkRemovable;
  const size_t colon = expanded.find(':');
  if (colon == std::string::npos) return false;
  return DriveKindOf(expanded.substr(0, colon + 1)) == dkRemovable;
}

// A name that PathKind does not rate as a full path gives -1 before any drive is queried.
int32_t FreeSpaceForPath(const std::string& name) {
  constexpr int64_t kMax = 2147483647;
  const std::string root = DriveRootFor(name);
  if (PathKind(name) != 2) return -1;

  int64_t value = -1;
  // A share has no drive letter to classify, so its free space is asked for directly.
  if (kHasDrives && name.compare(0, 2, "\\\\") == 0) {
    value = FreeBytesAvailable(root);
  } else {
    switch (DriveKindOf(root)) {
      case dkRemovable:
      case dkRemote: value = FreeBytesAvailable(root); break;
      case dkFixed:
      case dkCDROM: {
        uint32_t bytesPerSector = 0, sectorsPerCluster = 0;
        uint64_t freeClusters = 0;
        // Two 32-bit factors could wrap, so the product is formed in 64 bits: 512 * 8 * 1000000 is
        // 4096000000, which the return below caps at 2147483647.
        if (DriveGeometry(root, bytesPerSector, sectorsPerCluster, freeClusters))
          value = static_cast<int64_t>(static_cast<uint64_t>(bytesPerSector) * sectorsPerCluster * freeClusters);
        break;
      }
      default: break;
    }
  }
  // The -1 for unknown passes through. A value below it, from a product too large for the signed
  // type, gives the cap as well.
  return value >= -1 && value <= kMax ? static_cast<int32_t>(value) : static_cast<int32_t>(kMax);
}

int32_t WriteVolumeLabel(const std::string& label, char drive) {
  return SetDriveVolumeLabel(std::string(1, drive) + ":" + AbPathDelim, label.substr(0, 11));
}
