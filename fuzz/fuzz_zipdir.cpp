// Reads the directory of arbitrary bytes as a ZIP archive, from memory and
// through the span stream over a file, and walks the entries it finds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
    } catch (const std::exception&) {
    }
    WalkEntries(archive);
  } catch (const std::exception&) {
  }
}

void ReadThroughSpanStream(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_zipdir_" + std::to_string(getpid()) + ".zip";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    TAbZipArchive archive(path, fmOpenRead | fmShareDenyNone);
    try {
      archive.Load();
    } catch (const std::exception&) {
    }
    WalkEntries(archive);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadFromMemory(data, size);
  ReadThroughSpanStream(data, size);
  return 0;
}
