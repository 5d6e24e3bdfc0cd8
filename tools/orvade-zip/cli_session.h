// One opened archive of an orvade-zip command: the unzipper with its password,
// volume, overwrite and progress wiring, the count of entries that failed or
// were skipped, and every line it prints about them (names and messages
// escaped for the terminal).
#pragma once

#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "unzipper/AbUnzper.h"
#include "tools/orvade-zip/cli_overwrite.h"
#include "tools/orvade-zip/cli_terminal.h"

struct SessionOptions {
  std::string ArchiveName;  // as the user typed it; messages show it so
  std::string Password;     // from -p or the environment; empty when not given
  bool PasswordGiven = false;
  bool Verbose = false;  // -v: the engine's own text beside each failure
};

// Takes the options every archive command shares out of Args: the password
// (-p PASSWORD, -P PASSWORD as unzip spells it, --password PASSWORD,
// --password=PASSWORD, and the joined -pPASSWORD / -PPASSWORD; else
// ORVADE_ZIP_PASSWORD) and -v. Error is set, and false returned, when an
// option lacks its value.
bool TakeSharedOptions(std::vector<std::string>& Args, SessionOptions& Options, std::string& Error);

// A refusal of "-" as ARCHIVE: the archive is read from its end and in any
// order, which standard input cannot give. Empty when Name is a file name.
std::string StandardInputRefusal(const std::string& Command, const std::string& Name);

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
  bool Interactive() const { return interactive_; }

  // The progress bar: on a terminal, one bar labelled with Activity
  // ("testing", "extracting") and the entry at work; none while the archive
  // is opened. An empty Activity removes it.
  void ShowProgress(const std::string& Activity);
  void UpdateProgress(uint8_t Percent, const std::string& Entry);

  // Existing output files: -o overwrites, otherwise a terminal is asked and
  // without one they are kept and reported. FullFolder is the folder entries
  // go to, TypedFolder the same as the user gave it (empty: the current
  // folder), so that questions and reports show the user's own path.
  void SetOverwrite(bool Always, const std::string& FullFolder, const std::string& TypedFolder);
  // Extraction: a line per entry put in place ("  inflating: out/a.txt") on
  // stdout unless Quiet; the folders made for entries are remembered so that
  // those left empty by failed entries can go again.
  void TrackExtraction(bool Quiet);
  // Ends the extraction: the line of the last entry, and the folders made
  // only for entries that then failed removed (deepest first; a folder that
  // holds anything stays). The -d folder stays, as with unzip; so do the
  // folders that the archive names as folder entries.
  void FinishExtraction();
  // The entry's target path as the user sees it (the folder as typed).
  std::string ShownTarget(const std::string& StoredName) const;

  // Prints "NAME: MESSAGE" on stderr and counts the failure.
  void ReportFailure(const std::string& Name, const std::string& Message);
  // The same for an error that ended Name.
  void ReportError(const std::string& Name, const std::exception& Error);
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
  void StartEntry(TAbArchiveItem& Item);
  void EndEntry();
  void RememberMissingFolders(const std::string& StoredName);

  SessionOptions options_;
  TAbUnZipper unzipper_;
  ProgressBar progress_;
  std::string activity_;
  int failures_ = 0;
  int warnings_ = 0;
  bool interactive_;
  bool passwordSupplied_;
  std::unique_ptr<OverwriteDecider> overwrite_;
  std::string fullFolder_, typedFolder_;

  // Extraction bookkeeping.
  bool tracking_ = false;
  bool listFiles_ = false;
  TAbArchiveItem* entry_ = nullptr;  // the entry at work, until it ends
  bool entryFailed_ = false;
  bool entryKept_ = false;  // an existing file was kept instead
  std::set<std::string> madeFolders_;
  std::string previousFolders_;  // the previous entry's folder, with a separator at its end
};

// Prints "orvade-zip: TEXT" on stderr and returns 2 (the bad-usage exit code).
int UsageError(const std::string& Text);
