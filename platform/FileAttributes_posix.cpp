#include "platform/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSearch.h"

int SetEntryAttributes(const std::string& fileName, uint32_t externalAttributes) {
  // O_NOFOLLOW: a link planted at the name must not redirect the change.
  const int fd = open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  int result = 0;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    result = errno;
  } else if (!S_ISREG(info.st_mode)) {
    result = EPERM;
  } else {
    const uint32_t unixMode = externalAttributes >> 16;
    mode_t mode = unixMode != 0 ? static_cast<mode_t>(unixMode & 0777) : (info.st_mode & 0777);
    if (externalAttributes & faReadOnly)
      mode &= ~static_cast<mode_t>(0222);
    else if (unixMode == 0)
      mode |= S_IWUSR;
    if (fchmod(fd, mode) != 0) result = errno;
  }
  close(fd);
  return result;
}
