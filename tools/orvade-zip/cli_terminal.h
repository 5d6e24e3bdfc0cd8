// Terminal interaction of orvade-zip: questions, hidden password entry and
// the progress bar. Everything goes to stderr, so stdout stays clean.
#pragma once

#include <cstdint>
#include <string>

// True when both standard input and standard error are terminals.
bool IsInteractive();
// True when standard error is a terminal.
bool StderrIsTerminal();

// Asks for a password without echo; false when none could be read.
bool PromptPassword(const std::string& Prompt, std::string& Password);
// Asks for one line of text; false at the end of input.
bool PromptLine(const std::string& Prompt, std::string& Line);

// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class ProgressBar {
public:
  ProgressBar();
  ~ProgressBar();
  void Show(uint8_t Percent, const std::string& Label);
  // Removes the bar so that a message can be printed in its place.
  void Clear();

private:
  bool enabled_;
  bool drawn_ = false;
};
