// The name of a folder look-up's answer, for readable test failures.
#pragma once

#include "platform/FileSystem.h"

inline const char* NameOf(TFolderFound found) {
  switch (found) {
    case TFolderFound::Existing: return "Existing";
    case TFolderFound::Missing: return "Missing";
    case TFolderFound::Unknown: break;
  }
  return "Unknown";
}
