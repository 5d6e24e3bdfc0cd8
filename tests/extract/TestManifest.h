// Reads the fixture manifest (MANIFEST.tsv beside the fixture archives) and
// says what extracting each archive must give.
#pragma once

#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testmanifest {

struct Entry {
  std::string Stored;    // the name bytes as stored
  std::string DiskName;  // the name the engine presents and writes
  long long Size = 0;
  std::string Sha256;  // "-" for folders, "?" when no extractor produced it
  std::string Notes;
  bool IsFolder() const { return Sha256 == "-"; }
};

struct Archive {
  std::string Path;      // relative to the fixture folder
  std::string Password;  // empty when none
  std::vector<Entry> Entries;
};

// Test logs name an archive by its path.
inline void PrintTo(const Archive& archive, std::ostream* out) { *out << archive.Path; }

// The manifest writes bytes outside 0x20..0x7E as \xNN and a backslash as \\.
inline std::string DecodeName(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Names made on MS-DOS hosts are shown in the system code page (UTF-8 here);
// the manifest's notes give that reading of their bytes.
inline std::string PresentedName(const std::string& stored, const std::string& notes) {
  static const std::regex cp437(R"re(non-ASCII name bytes: cp437 "([^"]*)")re");
  std::smatch match;
  if (notes.find("host MS-DOS") != std::string::npos && std::regex_search(notes, match, cp437)) return match[1];
  return stored;
}

inline std::vector<Archive> Load(const std::string& fixtureDir) {
  std::ifstream in(fixtureDir + "/MANIFEST.tsv");
  std::vector<Archive> archives;
  std::map<std::string, size_t> index;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (cells.size() < 6) continue;
    auto [it, added] = index.emplace(cells[0], archives.size());
    if (added) archives.push_back({cells[0], cells[1] == "-" ? "" : cells[1], {}});
    if (cells[2] == "<archive>" || cells[2] == "<comment>") continue;
    Entry entry;
    entry.Stored = DecodeName(cells[2]);
    entry.DiskName = PresentedName(entry.Stored, cells[5]);
    entry.Size = std::stoll(cells[3]);
    entry.Sha256 = cells[4];
    entry.Notes = cells[5];
    archives[it->second].Entries.push_back(entry);
  }
  return archives;
}

// Archives whose extraction cannot succeed, and why. Every other archive must
// extract and test cleanly.
struct KnownFailure {
  const char* Archive;  // path suffix
  const char* Entry;    // stored name of the failing entry ("*" every entry, "" the archive)
  const char* Message;  // text the failure must contain
  bool OnExtract;       // the entry fails when extracted
  bool OnTest;          // the entry fails when tested
};

inline const std::vector<KnownFailure>& KnownFailures() {
  static const std::vector<KnownFailure> failures = {
      // "Version needed" 6.3: the engine extracts up to version 2.1 only.
      {"Zip.deflate.dd.zip", "*", "Cannot extract file - newer version required", true, true},
      // A fuzzer-made archive whose one entry's data runs from its local
      // header past the central directory: refused as unzip and 7-Zip refuse
      // it (its Deflate64 stream is tested on its own by the inflate tests).
      {"raw_deflate64_index_out_of_bounds.zip", "", "overlapped entries", true, true},
      // 43 bytes before the archive and offsets not adjusted: the directory is
      // not where the end record says.
      {"test-prefix.zip", "", "Invalid file - not a PKZip file", true, true},
      // A file a/b and a folder a/b/ with the same name: a/b/c cannot get its
      // folder. Testing decodes to nowhere and is not affected.
      {"dupdir.zip", "a/b/c", "Cannot create folder", true, false},
      {"dupdir.zip", "a/b/", "", true, false},
  };
  return failures;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The known failure that keeps the whole archive from opening, or null.
inline const KnownFailure* OpenFailure(const std::string& archive) {
  for (const KnownFailure& failure : KnownFailures())
    if (EndsWith(archive, failure.Archive) && std::string(failure.Entry).empty()) return &failure;
  return nullptr;
}

// The known failure of one entry ("*" stands for every entry), or null.
inline const KnownFailure* EntryFailure(const std::string& archive, const std::string& entry) {
  for (const KnownFailure& failure : KnownFailures()) {
    if (!EndsWith(archive, failure.Archive)) continue;
    if (entry == failure.Entry || std::string(failure.Entry) == "*") return &failure;
  }
  return nullptr;
}

}  // namespace testmanifest
