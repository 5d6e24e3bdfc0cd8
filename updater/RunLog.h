// The record of what each run did, for operators asked what an update
// changed: atualizarOrvade.log beside the program, a few dated lines per run
// in the program's code page, each run's lines beginning with its start.
// Only the run's own findings and boxes go there: never a password.
#pragma once

#include <string>

inline constexpr const char* RunLogFileName = "atualizarOrvade.log";

class RunLog {
public:
  explicit RunLog(std::string programFolder) : programFolder_(std::move(programFolder)) {}

  // Appends a dated line at once, so that a run that dies later is still on
  // record; line breaks inside `text` become spaces. False when the log could
  // not be written: that never stops an update, and the line is dropped.
  bool Add(const std::string& text) const;

  std::string Path() const;

private:
  std::string programFolder_;
};
