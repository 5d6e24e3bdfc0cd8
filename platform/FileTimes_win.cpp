/*
 * Converts between calendar fields and the UTC times that the file system keeps, with SYSTEMTIME
 * and FILETIME as the steps in both directions. Setting converts before it opens the file, so
 * fields that name no date, such as month 13, leave the file untouched.
 */
#include "platform/FileTimes.h"

#include <windows.h>

int SetFileLastWriteLocal(const std::string& fileName, const TLocalDateTime& when) {
  SYSTEMTIME local = {};
  local.wYear = static_cast<WORD>(when.Year);
  local.wMonth = static_cast<WORD>(when.Month);
  local.wDay = static_cast<WORD>(when.Day);
  local.wHour = static_cast<WORD>(when.Hour);
  local.wMinute = static_cast<WORD>(when.Minute);
  local.wSecond = static_cast<WORD>(when.Second);
  FILETIME localTime, utcTime;
  // Shifts by the UTC offset in force now, not the one on the given date; GetFileLastWriteLocal
  // shifts back the same way, so the fields agree while that offset stays unchanged.
  if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utcTime))
    return ERROR_INVALID_PARAMETER;
  // OPEN_EXISTING makes a missing file an error instead of creating an empty one.
  HANDLE file = CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  // Creation and access times are left alone; only the last-write time is the entry's.
  const int result = SetFileTime(file, nullptr, nullptr, &utcTime) ? 0 : static_cast<int>(GetLastError());
  CloseHandle(file);
  return result;
}

bool GetFileLastWriteLocal(const std::string& fileName, TLocalDateTime& when) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &data)) return false;
  FILETIME localTime;
  SYSTEMTIME local;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &localTime) || !FileTimeToSystemTime(&localTime, &local))
    return false;
  when.Year = local.wYear;
  when.Month = local.wMonth;
  when.Day = local.wDay;
  when.Hour = local.wHour;
  when.Minute = local.wMinute;
  when.Second = local.wSecond;
  return true;
}
