// One opened archive of an orvade-zip command: the unzipper with its password,
// volume and progress wiring, and the count of failed entries.
#pragma once

#include <string>
#include <vector>

#include "archive/AbUnzper.h"
#include "tools/orvade-zip/cli_terminal.h"

struct SessionOptions {
  std::string ArchiveName;
  std::string Password;  // from -p or the environment; empty when not given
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

  // Prints "NAME: MESSAGE" on stderr and counts the failure.
  void ReportFailure(const std::string& Name, const std::string& Message);
  int Failures() const { return failures_; }
  // 0 when nothing failed, else 1.
  int ExitCode() const { return failures_ == 0 ? 0 : 1; }

private:
  void WireEvents();
  void AskForPassword(std::string& Password);
  void AskForVolume(int ImageNumber, std::string& ImageName, bool& Abort);

  SessionOptions options_;
  TAbUnZipper unzipper_;
  ProgressBar progress_;
  std::string currentEntry_;
  int failures_ = 0;
  bool interactive_;
};

// Prints "orvade-zip: TEXT" on stderr and returns 2 (the bad-usage exit code).
int UsageError(const std::string& Text);
