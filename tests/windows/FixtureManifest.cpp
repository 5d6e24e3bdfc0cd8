/*
 * Turns a tab-separated manifest into archives with their entries: ReadManifest skips the header
 * line, splits each later one into fields and decodes the escapes in entry names only.
 */
#include "tests/windows/FixtureManifest.h"

#include <fstream>
#include <sstream>

namespace {

// A trailing empty field is dropped: "a\t" gives one field, and an empty line gives none.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeManifestName(const std::string& escaped) {
  std::string bytes;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '\\') {
      bytes += '\\';
      // Skipping the second backslash keeps it from starting another escape, so \\x41 yields the
      // text \x41, not a backslash and "A".
      ++i;
    } else if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x' &&
               HexDigit(escaped[i + 2]) >= 0 && HexDigit(escaped[i + 3]) >= 0) {
      // \xE7 becomes 14 * 16 + 7 = 231; an incomplete escape is copied unchanged.
      bytes += static_cast<char>(HexDigit(escaped[i + 2]) * 16 + HexDigit(escaped[i + 3]));
      i += 3;
    } else {
      bytes += escaped[i];
    }
  }
  return bytes;
}

std::vector<ManifestArchive> ReadManifest(const std::string& file) {
  std::vector<ManifestArchive> archives;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      continue;
    }
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() < 5) continue;
    // Only the last archive is compared, so an archive's lines must be adjacent or its path
    // appears twice.
    if (archives.empty() || archives.back().path != fields[0]) {
      archives.push_back({fields[0], fields[1] == "-" ? std::string() : fields[1], {}});
    }
    // Skipped after the archive is added, so one without entries is still listed.
    if (fields[2] == "<archive>" || fields[2] == "<comment>") continue;
    ManifestEntry entry;
    entry.name = DecodeManifestName(fields[2]);
    entry.size = std::stoll(fields[3]);
    entry.sha256 = fields[4];
    entry.notes = fields.size() > 5 ? fields[5] : std::string();
    archives.back().entries.push_back(entry);
  }
  return archives;
}
