#pragma once
// Temporary file names.
#include <string>

// The system's temporary folder: $TMPDIR when it is set and names a folder,
// else /tmp (on Windows, GetTempPath). No trailing separator.
std::string SystemTempFolder();

// Creates a new, empty file named <folder>/<prefix><hex number>.TMP whose name
// no other file has, and returns its name; an empty text when the file cannot
// be created (the folder is missing or not writable).
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);

// The name <folder>/<prefix><hex number>.TMP for a fixed number; nothing is created.
std::string FixedTempFileName(const std::string& folder, const std::string& prefix,
                              unsigned number);
