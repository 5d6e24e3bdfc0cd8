// What orvade-zip does with a file that already exists where an entry goes:
// -o overwrites, a terminal is asked as unzip asks, and without a terminal
// the file is kept and reported as skipped.
#pragma once

#include <string>

enum class OverwriteAnswer { Yes, No, All, None };

// Reads an answer to "replace NAME? [y]es, [n]o, [A]ll, [N]one": y or yes,
// n or no, A or all, N or none (the single letters n and N differ, as in
// unzip); false for anything else.
bool ParseOverwriteAnswer(const std::string& Line, OverwriteAnswer& Answer);

class OverwriteDecider {
public:
  enum class Mode { Always, Ask, Keep };
  explicit OverwriteDecider(Mode StartMode) : mode_(StartMode) {}

  // True to overwrite the existing file shown as DisplayName. In Keep mode
  // Skipped is set so that the caller reports the file; a file the user
  // declined is not reported.
  bool Decide(const std::string& DisplayName, bool& Skipped);
  // True when Decide will print nothing: every answer is already known.
  bool Quiet() const { return mode_ == Mode::Always || keepAll_; }

private:
  Mode mode_;
  bool keepAll_ = false;
};
