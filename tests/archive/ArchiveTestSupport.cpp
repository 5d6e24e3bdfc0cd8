/*
 * Gives the archive tests expected host text, shell access and an entry reader that decodes data
 * without the engine's own extraction. On Windows the name conversions pass through UTF-16 and the
 * command runner is a stub, while elsewhere names pass unchanged and commands go through popen.
 * LoadZip returns an archive whose directory is already read, and ReadEntryData relies on that,
 * because it takes volume, offset, method and sizes from the directory entry.
 */
#include "ArchiveTestSupport.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

std::string HostPath(std::string name) {
  for (char& c : name)
    if (c == '/') c = AbPathDelim;
  return name;
}

#ifdef _WIN32
namespace {
std::wstring WideFromUtf8(const std::string& utf8) {
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// Converts in two calls: the first has no output buffer and only measures, the second fills a
// string of that size. Both need the same flags and fallback, or the measured size may not fit.
// Empty input gives size 0 and so an empty string.
std::string NarrowFromWide(const std::wstring& wide, UINT codePage, DWORD flags, const char* fallback) {
  const int size = static_cast<int>(wide.size());
  std::string text(WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, fallback, nullptr), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, text.data(), static_cast<int>(text.size()), fallback,
                      nullptr);
  return text;
}
}  // namespace

std::string HostText(const std::string& utf8) {
  return NarrowFromWide(WideFromUtf8(utf8), CP_ACP, WC_NO_BEST_FIT_CHARS, "|");
}

std::string PresentedName(const std::string& utf8, uint16_t versionMadeBy, uint16_t flags) {
  // The flag is tested before the host, so a flagged MS-DOS name does not go through the OEM
  // conversion.
  if (flags & Ab_GeneralFlagUtf8Name) return HostText(utf8);
  // The host is the high byte: 0x0314 gives 3 and 0x0014 gives 0.
  if ((versionMadeBy >> 8) != Ab_HostMsDos) return utf8;
  std::string oem = NarrowFromWide(WideFromUtf8(utf8), CP_OEMCP, 0, nullptr);
  OemToCharBuffA(oem.data(), oem.data(), static_cast<DWORD>(oem.size()));
  return oem;
}
#else
std::string HostText(const std::string& utf8) { return utf8; }

std::string PresentedName(const std::string& utf8, uint16_t, uint16_t) { return utf8; }
#endif

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the text, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

#ifdef _WIN32
int RunCommand(const std::string&, std::string* output) {
  if (output) output->clear();
  return -1;
}

bool HaveProgram(const std::string&) { return false; }
#else
int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  // Reached only once the pipe is drained, so a command with much output is not cut off while
  // still writing.
  int status = pclose(pipe);
  if (output) *output = text;
  // A command ended by a signal has no exit status and reports -1, like a pipe that could not be
  // opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name) { return RunCommand("command -v " + ShellQuote(name) + " >/dev/null") == 0; }
#endif

std::unique_ptr<TAbZipArchive> LoadZip(const std::string& path) {
  auto archive = std::make_unique<TAbZipArchive>(path, fmOpenRead | fmShareDenyNone);
  archive->Load();
  return archive;
}

namespace {
std::string InflateRaw(const std::string& packed, size_t expectedSize) {
  std::string out(expectedSize, '\0');
  z_stream z{};
  // Negative window bits select raw deflate data, which is how ZIP stores it, with no zlib header
  // or checksum around it.
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One call must finish the stream, so data that unpacks to more than expectedSize ends in an
  // exception, while shorter data is trimmed by the resize below.
  int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("inflate failed");
  out.resize(z.total_out);
  return out;
}
}  // namespace

std::string ReadEntryData(TAbZipArchive& Archive, TAbZipItem& Item) {
  if (Archive.IsSpanned() && Item.StartDisk() != Archive.DiskInUse()) {
    Archive.SetDiskInUse(Item.StartDisk());
    bool abort = false;
    Archive.OpenVolume(Item.StartDisk(), abort);
  }
  TStream& stream = *Archive.Stream();
  stream.Seek(static_cast<int32_t>(Item.LocalHeaderOffset()), soFromBeginning);
  TAbZipLocalFileHeader header;
  // Reading the header also moves the stream past the name and extra field, so the entry's data
  // comes next.
  header.ReadFrom(stream);
  std::string packed(static_cast<size_t>(Item.GetPackedSize()), '\0');
  size_t done = 0;
  // A read may return fewer bytes than asked for, so it repeats until the packed size is reached.
  while (done < packed.size()) {
    int32_t got = stream.Read(packed.data() + done, static_cast<int32_t>(packed.size() - done));
    if (got <= 0) throw std::runtime_error("entry data cut short");
    done += static_cast<size_t>(got);
  }
  if (Item.Method() == zmStored) return packed;
  if (Item.Method() == zmDeflated) return InflateRaw(packed, static_cast<size_t>(Item.GetUnpackedSize()));
  throw std::runtime_error("method not supported by the test reader");
}
