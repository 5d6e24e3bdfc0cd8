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

// A one-line progress bar on stderr, drawn only when stderr is a terminal:
// "extracting [#####.....]  50% docs/a.txt". Any question asked with
// PromptLine or PromptPassword first removes it, so that the question
// starts on a clean line.
class ProgressBar {
public:
  ProgressBar();
  ~ProgressBar();
  // Label is shown as it is: the caller escapes what came from the archive.
  void Show(const std::string& Activity, uint8_t Percent, const std::string& Label);
  // Removes the bar so that a message can be printed in its place.
  void Clear();

private:
  bool enabled_;
};
