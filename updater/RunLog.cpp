/*
 * Appends dated lines to the log beside the program. Each Add builds one complete line, then
 * opens, writes and closes the file, so no handle or buffered text is held between calls.
 */
#include "updater/RunLog.h"

#include <cstdio>
#include <ctime>

#include "platform/FileSystem.h"
#ifdef _WIN32
#include "updater/WideText.h"
#endif

namespace {

// "2026-12-18 05:20:01": local time, as the operator reads the clock.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

#ifdef _WIN32
constexpr const char* LineEnd = "\r\n";
#else
constexpr const char* LineEnd = "\n";
#endif

std::string OnOneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

std::string RunLog::Path() const { return programFolder_ + std::string(1, PathSeparator) + RunLogFileName; }

bool RunLog::Add(const std::string& text) const {
  std::string line = Now() + "  " + OnOneLine(text);
#ifdef _WIN32
  line = MixedTextToAnsi(line);  // the program's code page, as a Windows editor reads it
#endif
  line += LineEnd;
  // Binary mode keeps the C library from turning the "\n" of LineEnd into a second "\r\n" on
  // Windows.
  std::FILE* file = std::fopen(Path().c_str(), "ab");
  if (!file) return false;
  const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  // Closing comes first in the test so that it happens even after a short write; it also flushes,
  // so a full disk may show only here.
  return std::fclose(file) == 0 && written;
}
