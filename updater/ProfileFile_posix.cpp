// Linux: libinih, set up to read as Windows's profile functions do.
#include <ini.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "updater/ProfileFile.h"

namespace {

struct Reading {
  const std::string* section;
  ProfileValues* values;
};

int OnValue(void* user, const char* section, const char* name, const char* value) {
  Reading& reading = *static_cast<Reading*>(user);
  if (NoCaseLess()(section, *reading.section) || NoCaseLess()(*reading.section, section)) return 1;
  std::string text = value;
  // One pair of surrounding quotes goes, as on Windows.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  // The first occurrence counts.
  reading.values->emplace(name, std::move(text));
  return 1;
}

// Hands the file to the parser one whole line per call.
struct LineSource {
  std::vector<std::string> lines;
  std::size_t next = 0;
};

char* NextLine(char* buffer, int size, void* stream) {
  LineSource& source = *static_cast<LineSource*>(stream);
  if (source.next >= source.lines.size() || size <= 0) return nullptr;
  const std::string& line = source.lines[source.next++];
  const std::size_t length = std::min(line.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, line.data(), length);
  buffer[length] = '\0';
  return buffer;
}

// Windows separates a key from its value only at '='; libinih also at ':'.
// A line whose name holds ':' therefore names no key of ours on Windows and
// is left out here.
bool ColonBeforeEquals(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '[' || line[first] == ';' || line[first] == '#') return false;
  const std::size_t colon = line.find(':');
  return colon != std::string::npos && colon < line.find('=');
}

}  // namespace

bool ReadProfileSection(const std::string& path, const std::string& section, ProfileValues& values) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return false;

  LineSource source;
  std::size_t longest = 0;
  std::istringstream in(content.str());
  for (std::string line; std::getline(in, line);) {
    if (ColonBeforeEquals(line)) line.clear();
    line += '\n';
    longest = std::max(longest, line.size());
    source.lines.push_back(std::move(line));
  }

  // No inline comments, no continuation lines, no names without values, and
  // room for the longest line so that none is cut.
  ini_allow_inline_comments = false;
  ini_allow_multiline = false;
  ini_allow_no_value = false;
  ini_allow_bom = true;
  ini_stop_on_first_error = false;
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_max_line = static_cast<int>(longest + 3);
  ini_initial_alloc = ini_max_line;
  Reading reading{&section, &values};
  // A positive result is the number of a line without '=': ignored, as
  // Windows ignores it.
  return ini_parse_stream(NextLine, &source, OnValue, &reading) >= 0;
}
