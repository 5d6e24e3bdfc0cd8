/*
 * Derives both paths from one environment variable, read again on each call.
 */
#include "platform/WindowsFolder.h"

#include <cstdlib>

std::string GetSystemDrive() {
  const char* drive = std::getenv("ORVADE_SYSTEM_DRIVE");
  return drive ? std::string(drive) : std::string();
}

std::string GetWindowsFolder() { return GetSystemDrive() + "/WINDOWS"; }
