// Whole-file reads and writes for tests. A file that cannot be read or written
// throws std::runtime_error naming it, so that a test never mistakes a missing
// file for an empty one; TryReadFile is for a test that expects absence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testcommon {

std::string ReadFile(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The file's bytes, or nothing when it cannot be opened.
std::optional<std::string> TryReadFile(const std::string& path);
// The same for a test that checks the outcome itself: false, and `bytes`
// untouched, when the file cannot be read.
bool TryReadFile(const std::string& path, std::string& bytes);

struct WriteOptions {
  bool CreateFolders = false;  // create the missing folders above the file first
};
void WriteFile(const std::string& path, std::string_view bytes, const WriteOptions& options = {});
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, const WriteOptions& options = {});
// False when the file cannot be written.
bool TryWriteFile(const std::string& path, std::string_view bytes);

}  // namespace testcommon
