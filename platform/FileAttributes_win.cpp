#include "platform/FileAttributes.h"

#include <windows.h>

int SetEntryAttributes(const std::string& fileName, uint32_t externalAttributes) {
  // Only the FAT bits a file can carry. The high 16 bits of entries made on
  // Unix hosts hold a Unix mode, which must not be read as Windows attribute
  // bits (offline, temporary, recall-on-access and the like).
  DWORD attributes = externalAttributes &
                     (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesA(fileName.c_str(), attributes) ? 0 : static_cast<int>(GetLastError());
}
