/*
 * Answers questions about drives through the Win32 "A" calls and turns their results into the
 * portable types. Kind, geometry and label queries pass the given root on directly, while the
 * free-space query first climbs to a folder that exists. No state is kept between calls.
 */
#include "platform/Drives.h"

#include <windows.h>

#include "platform/FileSystem.h"

namespace {

// The nearest existing folder of path: the free-space query wants a folder
// that exists, while callers ask about files they are about to create.
std::string NearestExistingFolder(const std::string& path) {
  std::string folder = ExpandFileName(path);
  while (!folder.empty() && !DirectoryExists(folder)) {
    // The search starts before a trailing backslash, so each pass drops one level: "C:\a\b"
    // becomes "C:\a\", then "C:\". The backslash is kept because "C:" alone would mean the current
    // folder of that drive.
    const size_t separator = folder.find_last_of('\\', folder.size() >= 2 ? folder.size() - 2 : 0);
    // Nothing is left to climb to, so the original path goes back and the system's query reports
    // the failure.
    if (separator == std::string::npos) return path;
    folder = folder.substr(0, separator + 1);
  }
  return folder;
}

}  // namespace

TDriveKind DriveKindOf(const std::string& root) {
  // A null root makes Windows use the root of the current folder.
  switch (GetDriveTypeA(root.empty() ? nullptr : root.c_str())) {
    case DRIVE_NO_ROOT_DIR: return dkNoRootDir;
    case DRIVE_REMOVABLE: return dkRemovable;
    case DRIVE_FIXED: return dkFixed;
    case DRIVE_REMOTE: return dkRemote;
    case DRIVE_CDROM: return dkCDROM;
    case DRIVE_RAMDISK: return dkRamDisk;
    default: return dkUnknown;
  }
}

bool DriveGeometry(const std::string& root, uint32_t& bytesPerSector, uint32_t& sectorsPerCluster,
                   uint64_t& freeClusters) {
  DWORD sectors = 0, bytes = 0, freeCount = 0, total = 0;
  if (!GetDiskFreeSpaceA(root.empty() ? nullptr : root.c_str(), &sectors, &bytes, &freeCount, &total)) return false;
  bytesPerSector = bytes;
  sectorsPerCluster = sectors;
  freeClusters = freeCount;
  return true;
}

int64_t FreeBytesAvailable(const std::string& path) {
  ULARGE_INTEGER available, total, totalFree;
  if (!GetDiskFreeSpaceExA(NearestExistingFolder(path).c_str(), &available, &total, &totalFree)) return -1;
  // Clamped so that a huge unsigned count cannot turn negative and be taken for the -1 of a
  // failure.
  return available.QuadPart > static_cast<ULONGLONG>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(available.QuadPart);
}

int SetDriveVolumeLabel(const std::string& root, const std::string& label) {
  return SetVolumeLabelA(root.c_str(), label.c_str()) ? 0 : static_cast<int>(GetLastError());
}
