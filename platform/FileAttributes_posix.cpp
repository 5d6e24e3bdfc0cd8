#include "platform/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSearch.h"

namespace {

// Applies the attributes through an open descriptor; only a regular file has
// its mode changed.
int ApplyAttributes(int fd, uint32_t externalAttributes) {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EPERM;
  uint32_t unixMode = externalAttributes >> 16;
  // The permission bits of a link, folder or device entry describe no regular
  // file (a link's are 0777 by nature); such an entry is written as a regular
  // file and gets a regular file's permissions. A mode without a file type
  // (written by some old tools) is taken as a regular file's.
  const uint32_t fileType = unixMode & 0170000;
  if (fileType != 0 && fileType != 0100000) unixMode = 0;
  mode_t mode = unixMode != 0 ? static_cast<mode_t>(unixMode & 0777) : (info.st_mode & 0777);
  if (externalAttributes & faReadOnly)
    mode &= ~static_cast<mode_t>(0222);
  else if (unixMode == 0)
    mode |= S_IWUSR;
  // A mode that is already right needs no change.
  if ((info.st_mode & 07777) == mode) return 0;
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

}  // namespace

int SetEntryAttributes(const std::string& fileName, uint32_t externalAttributes) {
  // O_NOFOLLOW: a link planted at the name must not redirect the change.
  const int fd = open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  const int result = ApplyAttributes(fd, externalAttributes);
  close(fd);
  return result;
}

int SetOpenFileEntryAttributes(intptr_t handle, uint32_t externalAttributes) {
  return ApplyAttributes(static_cast<int>(handle), externalAttributes);
}
