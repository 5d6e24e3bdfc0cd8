// Reads the directory of arbitrary bytes as a ZIP archive, from memory and
// through the span stream over a file, and walks the entries it finds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "archive/AbZipTyp.h"

namespace {

void WalkEntries(TAbZipArchive& archive) {
  for (int i = 0; i < archive.ItemCount(); ++i) {
    TAbZipItem* item = archive.ZipItemAt(i);
    const std::string name = item->GetStoredName();
    archive.Items().IndexOfName(name);
    item->MatchesMaskList("*.*;docs/*.txt");
    std::string output = name;
    TAbArchive::OutputPathFor("/nonexistent-base", output, eoRestorePath, {});
  }
}

void ReadFromMemory(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  stream.Write(data, static_cast<int32_t>(size));
  stream.Seek(0, soFromBeginning);
  TAbZipArchive::ZipKindOf(stream);
  TAbZipArchive::SelfExtractingKindOf(stream);
  try {
    // Volume names derived from this name never exist.
    TAbZipArchive archive(&stream, "/nonexistent-dir/fuzz.zip");
    try {
      archive.Load();
    } catch (const std::exception&) {}
    WalkEntries(archive);
  } catch (const std::exception&) {}
}

// The archive file lives in memory (an anonymous memory file reached by its
// /proc name): the span stream opens it like any file, nothing is written to
// a disk or left in the temporary folder, and each run costs a copy instead
// of a file creation.
const std::string& MemoryFilePath() {
  static const std::string path = [] {
    const int fd = memfd_create("fuzz_zipdir.zip", MFD_CLOEXEC);
    return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void ReadThroughSpanStream(const uint8_t* data, size_t size) {
  const std::string& path = MemoryFilePath();
  if (path.empty()) return;
  const int fd = std::stoi(path.substr(path.rfind('/') + 1));
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return;
  try {
    TAbZipArchive archive(path, fmOpenRead | fmShareDenyNone);
    try {
      archive.Load();
    } catch (const std::exception&) {}
    WalkEntries(archive);
  } catch (const std::exception&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadFromMemory(data, size);
  ReadThroughSpanStream(data, size);
  return 0;
}
