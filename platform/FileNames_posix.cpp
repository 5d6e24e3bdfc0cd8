/*
 * POSIX names are plain bytes; only a NUL, which would end the string early, is refused.
 */
#include "platform/FileNames.h"

bool IsPlainFileName(const std::string& component) { return component.find('\0') == std::string::npos; }

std::string StoredFileName(const std::string& component) { return component; }

std::string FileNameKey(const std::string& storedName) { return storedName; }
