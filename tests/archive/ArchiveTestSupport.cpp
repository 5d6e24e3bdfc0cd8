#include "ArchiveTestSupport.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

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

std::string NarrowFromWide(const std::wstring& wide, UINT codePage, DWORD flags, const char* fallback) {
  const int size = static_cast<int>(wide.size());
  std::string text(WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, fallback, nullptr), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, text.data(), static_cast<int>(text.size()),
                      fallback, nullptr);
  return text;
}
}  // namespace

std::string HostText(const std::string& utf8) {
  return NarrowFromWide(WideFromUtf8(utf8), CP_ACP, WC_NO_BEST_FIT_CHARS, "|");
}

std::string PresentedName(const std::string& utf8, uint16_t versionMadeBy, uint16_t flags) {
  if (flags & Ab_GeneralFlagUtf8Name) return HostText(utf8);
  if ((versionMadeBy >> 8) != Ab_HostMsDos) return utf8;
  std::string oem = NarrowFromWide(WideFromUtf8(utf8), CP_OEMCP, 0, nullptr);
  OemToCharBuffA(oem.data(), oem.data(), static_cast<DWORD>(oem.size()));
  return oem;
}
#else
std::string HostText(const std::string& utf8) { return utf8; }

std::string PresentedName(const std::string& utf8, uint16_t, uint16_t) { return utf8; }
#endif

TempFolder::TempFolder() {
  // A fresh random name, created atomically: create_directory is false when
  // the folder already exists, and then the next name is tried.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("orvade-archive-" + std::to_string(random() % 1000000000000ULL));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder under " + base.string());
}

#ifdef _WIN32
namespace {
// Removes a tree by joining names as text. Tests may leave folders whose names
// hold a ':' (Wine creates them): std::filesystem reads such a name as a drive
// ("base" / "C:" is "C:" plus base's relative part, "Z:" is another drive), so
// fs::remove_all would walk the base folder again or another drive.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}
}  // namespace

TempFolder::~TempFolder() { RemoveTree(path_); }
#else
TempFolder::~TempFolder() {
  std::error_code error;
  fs::remove_all(path_, error);
}
#endif

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& data) {
  WriteFile(path, Bytes(data.begin(), data.end()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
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
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + ShellQuote(name) + " >/dev/null") == 0;
}
#endif

std::unique_ptr<TAbZipArchive> LoadZip(const std::string& path) {
  auto archive = std::make_unique<TAbZipArchive>(path, fmOpenRead | fmShareDenyNone);
  archive->Load();
  return archive;
}

uint32_t Crc32Of(const void* data, size_t size) {
  return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

void Put16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

namespace {
void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
}  // namespace

TestZipLayout BuildZip(const std::vector<TestEntry>& entries, const std::string& comment,
                       const Bytes& prefix) {
  TestZipLayout layout;
  Bytes& out = layout.bytes;
  out = prefix;
  for (const TestEntry& e : entries) {
    layout.localOffsets.push_back(static_cast<uint32_t>(out.size()));
    const uint32_t crc = Crc32Of(e.data.data(), e.data.size());
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, 0x2000);  // 04:00:00
    Put16(out, 0x3243);  // 2005-02-03
    Put32(out, crc);
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint16_t>(e.name.size()));
    Put16(out, static_cast<uint16_t>(e.extra.size()));
    PutText(out, e.name);
    PutText(out, e.extra);
    PutText(out, e.data);
  }
  layout.directoryOffset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TestEntry& e = entries[i];
    Put32(out, 0x02014B50);
    Put16(out, e.versionMadeBy);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, 0x2000);
    Put16(out, 0x3243);
    Put32(out, Crc32Of(e.data.data(), e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put16(out, static_cast<uint16_t>(e.name.size()));
    Put16(out, static_cast<uint16_t>(e.extra.size()));
    Put16(out, 0);  // comment length
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, e.externalAttributes);
    Put32(out, layout.localOffsets[i]);
    PutText(out, e.name);
    PutText(out, e.extra);
  }
  const uint32_t directorySize = static_cast<uint32_t>(out.size()) - layout.directoryOffset;
  layout.endRecordOffset = static_cast<uint32_t>(out.size());
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint16_t>(entries.size()));
  Put16(out, static_cast<uint16_t>(entries.size()));
  Put32(out, directorySize);
  Put32(out, layout.directoryOffset);
  Put16(out, static_cast<uint16_t>(comment.size()));
  PutText(out, comment);
  return layout;
}

namespace {
std::string InflateRaw(const std::string& packed, size_t expectedSize) {
  std::string out(expectedSize, '\0');
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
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
  header.ReadFrom(stream);
  std::string packed(static_cast<size_t>(Item.GetPackedSize()), '\0');
  size_t done = 0;
  while (done < packed.size()) {
    int32_t got = stream.Read(packed.data() + done, static_cast<int32_t>(packed.size() - done));
    if (got <= 0) throw std::runtime_error("entry data cut short");
    done += static_cast<size_t>(got);
  }
  if (Item.Method() == zmStored) return packed;
  if (Item.Method() == zmDeflated) return InflateRaw(packed, static_cast<size_t>(Item.GetUnpackedSize()));
  throw std::runtime_error("method not supported by the test reader");
}
