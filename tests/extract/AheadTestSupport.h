// What the tests of entries read ahead on a second thread share: archives in
// memory, the threads of the process, and what extracting an entry gave
// against what Inflate gives reading on the calling thread.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "extract/AbUnzPrcWholeReads.h"
#include "inflate/AbDfDec.h"
#include "support/AbExcept.h"
#include "tests/common/ZipWriter.h"

namespace aheadtest {

// Bytes that do not compress, so that a deflated entry is as large as they.
inline std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 23);
  return bytes;
}

// An archive of `entries` in memory, loaded, with `password` set.
struct MemoryArchive {
  testzip::Layout Layout;
  TMemoryStream Stream;
  std::unique_ptr<TAbZipArchive> Archive;

  MemoryArchive(const std::vector<testzip::Entry>& entries, const std::string& password)
      : Layout(testzip::BuildLayout(entries)) {
    Stream.WriteBuffer(Layout.Bytes.data(), static_cast<int32_t>(Layout.Bytes.size()));
    Stream.SetPosition(0);
    Archive = std::make_unique<TAbZipArchive>(&Stream, "memory.zip");
    Archive->Load();
    Archive->SetPassword(password);
  }
  TAbArchiveItem* Item(int i) { return Archive->ItemAt(i); }
  std::string Extract(int i) {
    TMemoryStream out;
    ExtractZipItemToStream(Archive.get(), Item(i), &out);
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  }
  // Where entry i's data begins (an encrypted entry's: its encryption
  // header) and ends.
  int64_t DataStart(int i, const testzip::Entry& e) const {
    return Layout.LocalOffsets[static_cast<size_t>(i)] + 30 + static_cast<int64_t>(e.Name.size() + e.Extra.size());
  }
  int64_t DataEnd(int i, const testzip::Entry& e) const {
    return DataStart(i, e) + static_cast<int64_t>(e.Payload.size());
  }
};

// The threads of this process, where the system tells (-1 elsewhere).
inline int ThreadCount() {
#ifdef __linux__
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
#else
  return -1;
#endif
}

// What extracting entry 0 gave: its output up to the error and the error.
struct Outcome {
  std::string Output;
  std::string Error;
};

inline Outcome ExtractOutcome(TAbZipArchive& archive) {
  Outcome outcome;
  TMemoryStream out;
  try {
    ExtractZipItemToStream(&archive, archive.ItemAt(0), &out);
  } catch (const std::exception& e) {
    outcome.Error = std::string(typeid(e).name()) + ": " + e.what();
  }
  outcome.Output.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  return outcome;
}

// The synchronous way of a deflated entry: Inflate reading (and, with a
// password, decrypting) as it goes, from the entry's data on.
inline Outcome InflateOutcome(TStream& archive, int64_t dataStart, const testzip::Entry& entry,
                              const std::string& password) {
  Outcome outcome;
  TMemoryStream out;
  archive.SetPosition(dataStart);
  TAbWholeReadStream source(archive);
  TAbDeflateHelper helper;
  if (!password.empty()) {
    helper.SetPasswordCheck(entry.Crc);
    helper.SetPasswordText(password);
  }
  helper.SourceSize = static_cast<int32_t>(entry.Payload.size());
  helper.OutputLimit = entry.UnpackedSize;
  try {
    if (Inflate(&source, &out, &helper) != entry.Crc) throw EAbZipBadCRC();
  } catch (const std::exception& e) {
    outcome.Error = std::string(typeid(e).name()) + ": " + e.what();
  }
  outcome.Output.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  return outcome;
}

}  // namespace aheadtest
