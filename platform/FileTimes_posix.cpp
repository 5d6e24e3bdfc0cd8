#include "platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

// The local calendar time as seconds since the epoch; -1 when it names none.
time_t LocalSeconds(const TLocalDateTime& when) {
  std::tm local{};
  local.tm_year = when.Year - 1900;
  local.tm_mon = when.Month - 1;
  local.tm_mday = when.Day;
  local.tm_hour = when.Hour;
  local.tm_min = when.Minute;
  local.tm_sec = when.Second;
  local.tm_isdst = -1;  // let the time zone rules decide on summer time
  return mktime(&local);
}

int SetLastWrite(int fd, time_t seconds) {
  // Access time is left alone; only the last-write time is the entry's.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  return futimens(fd, times) == 0 ? 0 : errno;
}

}  // namespace

int SetFileLastWriteLocal(const std::string& fileName, const TLocalDateTime& when) {
  const time_t seconds = LocalSeconds(when);
  if (seconds == static_cast<time_t>(-1)) return EINVAL;
  const int fd = open(fileName.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  const int result = SetLastWrite(fd, seconds);
  close(fd);
  return result;
}

int SetOpenFileLastWriteLocal(intptr_t handle, const TLocalDateTime& when) {
  const time_t seconds = LocalSeconds(when);
  if (seconds == static_cast<time_t>(-1)) return EINVAL;
  return SetLastWrite(static_cast<int>(handle), seconds);
}

bool GetFileLastWriteLocal(const std::string& fileName, TLocalDateTime& when) {
  struct stat info;
  if (stat(fileName.c_str(), &info) != 0) return false;
  std::tm local{};
  const time_t seconds = info.st_mtime;
  if (localtime_r(&seconds, &local) == nullptr) return false;
  when.Year = local.tm_year + 1900;
  when.Month = local.tm_mon + 1;
  when.Day = local.tm_mday;
  when.Hour = local.tm_hour;
  when.Minute = local.tm_min;
  when.Second = local.tm_sec;
  return true;
}
