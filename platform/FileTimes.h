#pragma once
// Last-write times of files as local calendar times.
#include <cstdint>
#include <string>

struct TLocalDateTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Opens the file for writing and sets its last-write time to `when`, read as
// local time. 0 or the system's error code.
int SetFileLastWriteLocal(const std::string& fileName, const TLocalDateTime& when);

#ifndef _WIN32
// The same for a file that is already open for writing (a file descriptor).
int SetOpenFileLastWriteLocal(intptr_t handle, const TLocalDateTime& when);
#endif

// The file's last-write time as local time; false when it cannot be read.
bool GetFileLastWriteLocal(const std::string& fileName, TLocalDateTime& when);
