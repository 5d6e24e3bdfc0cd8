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

bool PromptLine(const std::string& Prompt, std::string& Line) {
  std::fputs(Prompt.c_str(), stderr);
  std::fflush(stderr);
  return static_cast<bool>(std::getline(std::cin, Line));
}

bool PromptPassword(const std::string& Prompt, std::string& Password) {
#ifdef _WIN32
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

void ProgressBar::Show(uint8_t Percent, const std::string& Label) {
  if (!enabled_) return;
  constexpr int kWidth = 30;
  const int filled = Percent * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::string label = Label.size() > 40 ? "..." + Label.substr(Label.size() - 37) : Label;
  std::fprintf(stderr, "\r[%s] %3u%% %-40s", bar.c_str(), static_cast<unsigned>(Percent), label.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Clear() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(stderr, "\r%-80s\r", "");
  std::fflush(stderr);
  drawn_ = false;
}
