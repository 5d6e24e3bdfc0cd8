/*
 * Registers a handler that prints each question on standard error and takes one line of standard
 * input as the answer.
 */
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDIN_FILENO 0
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include <iostream>
#include <string>

#include "frontends/headless/TerminalQuestions.h"
#include "platform/MessageBox.h"

void InstallTerminalQuestions() {
  // Standard output is not tested: redirecting it leaves the questions working.
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return;
  InstallMessageBoxHandler([](const std::string& text, const std::string& caption, TMessageBoxButtons buttons) {
    std::cerr << caption << ": " << text << "\n";
    if (buttons == TMessageBoxButtons::Ok) {
      std::cerr << "[Enter] " << std::flush;
    } else {
      std::cerr << "[Enter = OK, c = Cancel] " << std::flush;
    }
    std::string answer;
    if (!std::getline(std::cin, answer)) return TMessageBoxAnswer::Cancel;
    // Just the first character counts: "cancel" cancels, while an empty line or "x" means OK.
    const bool cancel =
        buttons == TMessageBoxButtons::OkCancel && !answer.empty() && (answer[0] == 'c' || answer[0] == 'C');
    return cancel ? TMessageBoxAnswer::Cancel : TMessageBoxAnswer::Ok;
  });
}
