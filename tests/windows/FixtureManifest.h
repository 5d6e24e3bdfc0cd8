// The fixtures' MANIFEST.tsv: every archive with its password and, per entry,
// the stored name bytes, size and SHA-256 of the extracted content.
#pragma once

#include <string>
#include <vector>

struct ManifestEntry {
  std::string name;    // the stored name bytes (escapes decoded), '/' separated
  long long size = 0;
  std::string sha256;  // "-" for a folder entry, "?" where nothing valid exists
  std::string notes;

  bool IsFolder() const { return sha256 == "-"; }
  bool MadeOnMsDos() const { return notes.find("host MS-DOS") != std::string::npos; }
};

struct ManifestArchive {
  std::string path;      // relative to the fixtures folder, '/' separated
  std::string password;  // empty for none
  std::vector<ManifestEntry> entries;
};

// Reads the manifest; an empty list when it cannot be read.
std::vector<ManifestArchive> ReadManifest(const std::string& file);

// "\xNN" and "\\" escapes of the manifest turned into bytes.
std::string DecodeManifestName(const std::string& escaped);
