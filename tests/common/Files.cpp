/*
 * Reads and writes whole files in binary mode. The Try functions report failure through their
 * result; ReadFile and WriteFile build on them and throw with the path instead.
 */
#include "tests/common/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testcommon {

std::optional<std::string> TryReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool TryReadFile(const std::string& path, std::string& bytes) {
  std::optional<std::string> read = TryReadFile(path);
  if (!read) return false;
  // Assigned only after a successful read, so a failure leaves the caller's bytes alone.
  bytes = std::move(*read);
  return true;
}

std::string ReadFile(const std::string& path) {
  std::optional<std::string> bytes = TryReadFile(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return std::move(*bytes);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

bool TryWriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so an error that shows only then also makes the result
  // false.
  out.close();
  return static_cast<bool>(out);
}

void WriteFile(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  if (options.CreateFolders) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent path, so there is no folder to create.
    if (!parent.empty()) std::filesystem::create_directories(parent);
  }
  if (!TryWriteFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, const WriteOptions& options) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
}

}  // namespace testcommon
