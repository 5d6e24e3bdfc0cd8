#include "tools/orvade-zip/cli_terminal.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <termios.h>
#include <unistd.h>
#endif

bool IsInteractive() { return isatty(fileno(stdin)) && isatty(fileno(stderr)); }

bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

namespace {

// Whether a bar is on the screen: one terminal, one bar.
bool barDrawn = false;

void ClearBarLine() {
  if (!barDrawn) return;
  // Padding an empty string to 79 columns blanks the full width that Show fills; the last "\r"
  // puts the next text at the line's start.
  std::fprintf(stderr, "\r%79s\r", "");
  std::fflush(stderr);
  barDrawn = false;
}

}  // namespace

bool PromptLine(const std::string& Prompt, std::string& Line) {
  std::fflush(stdout);  // the lines written before the question come first
  ClearBarLine();
  std::fputs(Prompt.c_str(), stderr);
  std::fflush(stderr);
  return static_cast<bool>(std::getline(std::cin, Line));
}

bool PromptPassword(const std::string& Prompt, std::string& Password) {
#ifdef _WIN32
  std::fflush(stdout);
  ClearBarLine();
  std::fputs(Prompt.c_str(), stderr);
  Password.clear();
  for (int c = _getch(); c != '\r' && c != '\n' && c != EOF; c = _getch()) {
    if (c == '\b') {
      if (!Password.empty()) Password.pop_back();
    } else {
      Password.push_back(static_cast<char>(c));
    }
  }
  std::fputs("\n", stderr);
  return true;
#else
  termios saved{};
  const bool hide = tcgetattr(fileno(stdin), &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(stdin), TCSAFLUSH, &quiet);
  }
  const bool ok = PromptLine(Prompt, Password);
  if (hide) tcsetattr(fileno(stdin), TCSAFLUSH, &saved);
  std::fputs("\n", stderr);
  return ok;
#endif
}

ProgressBar::ProgressBar() : enabled_(StderrIsTerminal()) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Show(const std::string& Activity, uint8_t Percent, const std::string& Label) {
  if (!enabled_) return;
  // 79 columns at most: a line that wraps cannot be taken back with "\r".
  constexpr size_t kWidth = 20, kColumns = 79;
  const size_t filled = Percent * kWidth / 100;
  std::string line = Activity + " [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3u%% ", static_cast<unsigned>(Percent));
  line += percent;
  const size_t room = line.size() < kColumns ? kColumns - line.size() : 0;
  // A long label keeps its end, where the file name is. "extracting" at 50% takes 39 columns and
  // leaves 40, so a label of 50 characters becomes "..." and its last 37.
  line += Label.size() <= room ? Label : room > 3 ? "..." + Label.substr(Label.size() - (room - 3)) : "";
  std::fprintf(stderr, "\r%-79s", line.c_str());
  std::fflush(stderr);
  barDrawn = true;
}

void ProgressBar::Clear() {
  if (enabled_) ClearBarLine();
}
