#pragma once
// Applying an archive entry's external attributes to an extracted file.
#include <cstdint>
#include <string>

// Sets a file's attributes from a ZIP entry's 32-bit external attributes.
// Windows: the FAT bits as they stand. POSIX: the FAT read-only bit removes all
// write permission (and, clear, gives the owner write permission); a Unix mode
// in the high 16 bits (entries made on Unix hosts) sets the permission bits,
// limited to 0777: never set-user-ID, set-group-ID or sticky, and only on a
// regular file reached without following a symbolic link. The mode of an entry
// that is no regular file (a symbolic link, whose bits are 0777, a folder or a
// device) is not applied: the file written for it keeps a regular file's.
// 0 or the system's error code.
int SetEntryAttributes(const std::string& fileName, uint32_t externalAttributes);

#ifndef _WIN32
// The same for a regular file that is already open (a file descriptor) and that
// the caller created itself, so that no link can stand in its place.
int SetOpenFileEntryAttributes(intptr_t handle, uint32_t externalAttributes);
#endif
