#pragma once
// Drive kinds, free space and volume labels.
#include <cstdint>
#include <string>

enum TDriveKind {
  dkUnknown,    // the kind cannot be determined
  dkNoRootDir,  // the root does not exist
  dkRemovable,
  dkFixed,
  dkRemote,
  dkCDROM,
  dkRamDisk,
};

// The kind of the drive whose root is given ("C:\" on Windows). POSIX has no
// drives: every existing path is on a fixed drive.
TDriveKind DriveKindOf(const std::string& root);

// The geometry query of the drive: bytes per sector, sectors per cluster and
// free clusters. False when the drive cannot be asked.
bool DriveGeometry(const std::string& root, uint32_t& bytesPerSector, uint32_t& sectorsPerCluster,
                   uint64_t& freeClusters);

// Bytes available to the caller on the file system holding path (the nearest
// existing folder of it); -1 when they cannot be determined.
int64_t FreeBytesAvailable(const std::string& path);

// Sets the volume label of the drive whose root is given. 0 or the system's
// error code (POSIX has no volume labels: always an error).
int SetDriveVolumeLabel(const std::string& root, const std::string& label);
