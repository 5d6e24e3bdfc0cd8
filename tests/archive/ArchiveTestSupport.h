#pragma once
// Helpers shared by the archive tests: host names, external programs, and a
// stand-in entry reader; folders, files and archives come from tests/common.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "support/AbUtils.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"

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

// The common helpers; the archive tests' folders write paths with the host's
// separator, as the engine does.
using testcommon::ReadFileBytes;
using testcommon::TempFolder;
using testcommon::WriteFile;
using testzip::Put16;
using testzip::Put32;
using testzip::Stored;
inline constexpr TempFolder::Separators HostSeparators = TempFolder::Separators::Host;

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

// A stand-in for the real entry extraction: opens the entry's volume when it
// lies on another one, reads its local header and data through the archive's
// stream (which moves on to later volumes by itself) and decodes stored or
// deflated data with zlib. Returns the entry's bytes.
std::string ReadEntryData(TAbZipArchive& Archive, TAbZipItem& Item);
