#pragma once
// Helpers shared by the archive tests: private temporary folders, files,
// external programs, and archives built byte by byte.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "support/AbUtils.h"

using Bytes = std::vector<uint8_t>;

// A name written with '/' in the host's separator, as the engine writes paths.
std::string HostPath(std::string name);

// Names are text in the system's encoding: UTF-8 on POSIX, the ANSI code
// page on Windows. These give the expected text from a name's characters
// (UTF-8), by the system's own conversions, so tests state names once.
// The text in this build's encoding; on Windows a character the ANSI code
// page lacks becomes '|' (no best-fit look-alikes).
std::string HostText(const std::string& utf8);
// The name the archive presents for an entry with these characters, made on
// `versionMadeBy`'s host with `flags`: on Windows a UTF-8-flagged name as
// HostText, an MS-DOS name as the system reads its OEM bytes, and any other
// name byte for byte. On POSIX the characters themselves.
std::string PresentedName(const std::string& utf8, uint16_t versionMadeBy, uint16_t flags);

// A private folder under the system's temporary folder, removed afterwards.
// `folder / "a/b"` joins with the host's separator.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + AbPathDelim + HostPath(name); }

private:
  std::string path_;
};

void WriteFile(const std::string& path, const Bytes& data);
void WriteFile(const std::string& path, const std::string& data);
Bytes ReadFile(const std::string& path);

// The oracles (zip, unzip) are the host's POSIX programs, run through the
// POSIX shell. A Windows build (under Wine too) cannot start them: there
// HaveProgram is false, and tests that need them skip.
// Runs a shell command; returns its exit status and, when asked, its output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// Single-quotes a text for the shell.
std::string ShellQuote(const std::string& text);
// True when the program is on the PATH and this build can run it.
bool HaveProgram(const std::string& name);

// Opens an archive by name (read-only, shared) and loads its directory.
std::unique_ptr<TAbZipArchive> LoadZip(const std::string& path);

// Builds small ZIP archives with full control of every field.
struct TestEntry {
  TestEntry(std::string name_, std::string data_, uint16_t versionMadeBy_ = 20,
            uint16_t flags_ = 0, uint16_t method_ = 0, uint32_t externalAttributes_ = 0,
            std::string extra_ = {})
      : name(std::move(name_)), data(std::move(data_)), versionMadeBy(versionMadeBy_),
        flags(flags_), method(method_), externalAttributes(externalAttributes_),
        extra(std::move(extra_)) {}
  std::string name;
  std::string data;
  uint16_t versionMadeBy = 20;  // host in the high byte
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t externalAttributes = 0;
  std::string extra;
};
struct TestZipLayout {
  Bytes bytes;
  std::vector<uint32_t> localOffsets;
  uint32_t directoryOffset = 0;
  uint32_t endRecordOffset = 0;
};
// Stored entries (the data is written as given), then the central directory
// and the end record with the comment. `prefix` is put before everything and
// counted in the offsets, as a self-extracting stub is.
TestZipLayout BuildZip(const std::vector<TestEntry>& entries, const std::string& comment = "",
                       const Bytes& prefix = {});

uint32_t Crc32Of(const void* data, size_t size);

void Put16(Bytes& out, uint16_t value);
void Put32(Bytes& out, uint32_t value);

// A stand-in for the real entry extraction: opens the entry's volume when it
// lies on another one, reads its local header and data through the archive's
// stream (which moves on to later volumes by itself) and decodes stored or
// deflated data with zlib. Returns the entry's bytes.
std::string ReadEntryData(TAbZipArchive& Archive, TAbZipItem& Item);
