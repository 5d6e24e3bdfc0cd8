// Extracts every entry of an arbitrary archive to memory, through every
// decoding road, with and without a password. The first input byte picks the
// password setup; the rest is the archive.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "platform/Stream.h"

namespace {

void ExtractEveryEntry(TAbZipArchive& archive, bool alsoTest) {
  for (int i = 0; i < archive.ItemCount(); ++i) {
    TMemoryStream out;
    try {
      ExtractZipItemToStream(&archive, archive.ItemAt(i), &out);
    } catch (const std::exception&) {}
    if (!alsoTest) continue;
    try {
      VerifyZipItem(&archive, archive.ItemAt(i));
    } catch (const std::exception&) {}
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  TMemoryStream stream;
  stream.WriteBuffer(data + 1, static_cast<int32_t>(size - 1));
  stream.SetPosition(0);
  try {
    TAbZipArchive archive(&stream, "fuzz.zip");
    try {
      archive.Load();
    } catch (const std::exception&) {
      // entries read before the error stay and are extracted too
    }
    static const char* const kPasswords[] = {"", "fixture-pw", "Leg@cy-9", "x"};
    archive.SetPassword(kPasswords[mode & 3]);
    archive.SetPasswordRetries(static_cast<uint8_t>((mode >> 2) & 3));
    if (mode & 0x10) {
      // A handler that keeps answering with the same password exercises the retries.
      archive.OnNeedPassword = [](TAbArchive*, std::string&) {};
    }
    if (mode & 0x20) {
      // Some CRC failures go to the failure event instead of raising.
      archive.OnProcessItemFailure = [](TAbArchive*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int) {};
    }
    ExtractEveryEntry(archive, (mode & 0x40) != 0);
  } catch (const std::exception&) {}
  return 0;
}
