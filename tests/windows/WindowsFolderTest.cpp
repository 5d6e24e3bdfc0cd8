// The Windows folder and the system drive against the environment Windows sets
// for every process (SystemRoot, SystemDrive).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/WindowsFolder.h"

namespace {

std::string Environment(const char* name) {
  char buffer[MAX_PATH] = {};
  // On success the call returns the length without the terminator, at most MAX_PATH - 1 here;
  // MAX_PATH or more is the size it would need. An unset variable gives 0 and so an empty string.
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return length < sizeof buffer ? std::string(buffer, length) : std::string();
}

TEST(WindowsFolder, IsTheSystemRootAndLiesOnTheSystemDrive) {
  const std::string folder = GetWindowsFolder();
  ASSERT_FALSE(folder.empty());
  // Case is ignored since Windows paths are case-insensitive; -1 marks both strings as
  // null-terminated.
  EXPECT_EQ(
      CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, folder.c_str(), -1, Environment("SystemRoot").c_str(), -1),
      CSTR_EQUAL)
      << folder;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

  const std::string drive = GetSystemDrive();
  ASSERT_EQ(drive.size(), 2u);
  EXPECT_EQ(drive[1], ':');
  // Unlike the comparisons with the environment, this one is exact: both functions must spell the
  // drive letter in the same case.
  EXPECT_EQ(drive, folder.substr(0, 2));
  EXPECT_EQ(
      CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, drive.c_str(), -1, Environment("SystemDrive").c_str(), -1),
      CSTR_EQUAL);
}

}  // namespace
