/*
 * Settles whether an existing file is replaced, remembering answers that cover later files. Decide
 * prompts until ParseOverwriteAnswer accepts a line; "all" switches the mode to Always, while
 * "none" and the end of input set keepAll_, which only Ask mode consults.
 */
#include "tools/orvade-zip/cli_overwrite.h"

#include <cstdio>

#include "tools/orvade-zip/cli_display.h"
#include "tools/orvade-zip/cli_terminal.h"

bool ParseOverwriteAnswer(const std::string& Line, OverwriteAnswer& Answer) {
  std::string word = Line;
  while (!word.empty() && (word.back() == ' ' || word.back() == '\r')) word.pop_back();
  while (!word.empty() && word.front() == ' ') word.erase(0, 1);
  if (word == "y" || word == "Y" || word == "yes") {
    Answer = OverwriteAnswer::Yes;
  } else if (word == "n" || word == "no") {
    Answer = OverwriteAnswer::No;
  } else if (word == "A" || word == "all") {
    Answer = OverwriteAnswer::All;
  } else if (word == "N" || word == "none") {
    Answer = OverwriteAnswer::None;
  } else {
    // An empty line ends here too, so plain Enter never chooses an answer; Answer keeps its old
    // value.
    return false;
  }
  return true;
}

bool OverwriteDecider::Decide(const std::string& DisplayName, bool& Skipped) {
  Skipped = false;
  switch (mode_) {
    case Mode::Always: return true;
    case Mode::Keep: Skipped = true; return false;
    case Mode::Ask: break;
  }
  // Skipped stays false, so ConfirmOverwrite neither reports these files nor counts a warning for
  // them.
  if (keepAll_) return false;
  for (;;) {
    std::string line;
    if (!PromptLine("replace " + DisplayName + "? [y]es, [n]o, [A]ll, [N]one: ", line)) {
      // The end of input answers for every file still to come, as unzip does.
      std::fputs("\n(end of input: keeping this and every later existing file)\n", stderr);
      keepAll_ = true;
      return false;
    }
    OverwriteAnswer answer{};
    if (!ParseOverwriteAnswer(line, answer)) {
      // The typed line is escaped before it is echoed, since it may hold control characters.
      std::fprintf(stderr, "error: invalid response [%s]\n", Printable(line).c_str());
      continue;
    }
    switch (answer) {
      case OverwriteAnswer::Yes: return true;
      case OverwriteAnswer::No: return false;
      case OverwriteAnswer::All: mode_ = Mode::Always; return true;
      case OverwriteAnswer::None: keepAll_ = true; return false;
    }
  }
}
