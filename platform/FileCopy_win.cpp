#include "platform/FileCopy.h"

#include <windows.h>

bool CopyFileOver(const std::string& source, const std::string& target) {
  // CopyFileA replaces the target and removes a partial copy itself.
  return CopyFileA(source.c_str(), target.c_str(), FALSE) != FALSE;
}
