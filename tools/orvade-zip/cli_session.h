// One opened archive of an orvade-zip command: the unzipper with its password,
// volume, overwrite and progress wiring, and the count of entries that failed
// or were skipped.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "unzipper/AbUnzper.h"
#include "tools/orvade-zip/cli_overwrite.h"
#include "tools/orvade-zip/cli_terminal.h"

struct SessionOptions {
  std::string ArchiveName;  // as the user typed it; messages show it so
  std::string Password;     // from -p or the environment; empty when not given
  bool PasswordGiven = false;
};

// Takes -p PASSWORD from args (removing it) or ORVADE_ZIP_PASSWORD; false
// when -p lacks its value.
bool TakePasswordOption(std::vector<std::string>& Args, SessionOptions& Options);

class ArchiveSession {
public:
  explicit ArchiveSession(SessionOptions Options);
  ~ArchiveSession();
  ArchiveSession(const ArchiveSession&) = delete;
  ArchiveSession& operator=(const ArchiveSession&) = delete;

  // Opens the archive; prints why and returns false when it cannot be read.
  bool Open();

  TAbUnZipper& Unzipper() { return unzipper_; }
  TAbZipArchive& Archive() { return *unzipper_.ZipArchive(); }
  ProgressBar& Progress() { return progress_; }
  bool Interactive() const { return interactive_; }

  // Existing output files: -o overwrites, otherwise a terminal is asked and
  // without one they are kept and reported. FullFolder is the folder entries
  // go to, TypedFolder the same as the user gave it (empty: the current
  // folder), so that questions and reports show the user's own path.
  void SetOverwrite(bool Always, const std::string& FullFolder, const std::string& TypedFolder);

  // Prints "NAME: MESSAGE" on stderr and counts the failure.
  void ReportFailure(const std::string& Name, const std::string& Message);
  // The same for an error caught while working on an entry.
  void ReportEntryError(const std::string& Name, const std::exception& Error);
  // Prints "orvade-zip: warning: TEXT" on stderr; a warning makes the exit code 1.
  void Warn(const std::string& Text);
  int Failures() const { return failures_; }
  // 0 when nothing failed, was skipped or warned about, else 1.
  int ExitCode() const { return failures_ == 0 && warnings_ == 0 ? 0 : 1; }

private:
  void WireEvents();
  void AskForPassword(std::string& Password);
  void AskForVolume(int ImageNumber, std::string& ImageName, bool& Abort);
  void ConfirmOverwrite(std::string& Name, bool& Confirm);
  std::string AsTyped(const std::string& FullPath) const;
  // The message of an entry failure; "password required" when no password was
  // ever given, which the engine reports as an invalid one.
  std::string EntryMessage(bool PasswordFailure, const std::string& EngineMessage) const;

  SessionOptions options_;
  TAbUnZipper unzipper_;
  ProgressBar progress_;
  std::string currentEntry_;
  int failures_ = 0;
  int warnings_ = 0;
  bool interactive_;
  bool passwordSupplied_;
  std::unique_ptr<OverwriteDecider> overwrite_;
  std::string fullFolder_, typedFolder_;
};

// Prints "orvade-zip: TEXT" on stderr and returns 2 (the bad-usage exit code).
int UsageError(const std::string& Text);
