// An update that either completes or changes nothing. The package's files are
// first decoded and verified into a staging folder; then each installed file
// that the package replaces moves to a backup and the staged file moves in,
// every change recorded beforehand in a journal on disk; a failure (or a
// killed process, at the next start) puts the backup back. Free of window and
// database code; the same on every platform.
//
// Places: a hidden work folder ".orvade-atualizacao" beside the web root (in
// its parent folder) holds, per installation, "<name>.staging", "<name>.backup"
// and "<name>.journal". It lies outside the web root, so the web server never
// serves a staged or backed-up file, and in the usual layout on the same
// volume as the installation, so that each change is a rename. Where the web
// root has no parent, or the work folder cannot be made there, the system's
// temporary folder serves instead; off the installation's volume, files move
// by flushed copies with the same journal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transaction/SwapJournal.h"
#include "transaction/TransactionProblem.h"

struct TransactionPlaces {
  std::string installation;
  std::string workFolder;
  std::string staging;
  std::string backup;
  std::string journal;
  bool renames = true;
};

// The work folders where journals of installations under `webRoot` may lie,
// the preferred one first (the fallback last). Nothing is created.
std::vector<std::string> WorkFoldersFor(const std::string& webRoot);

// The places of an update of `installation` (an existing folder under
// `webRoot`); creates the work folder. Raises TransactionRefused when no work
// folder can be made.
TransactionPlaces PlacesFor(const std::string& installation, const std::string& webRoot);

// A file that the package puts into the installation.
struct PlannedFile {
  std::string relative;  // below the installation, with the system's separator
  uint64_t size = 0;
};

class UpdateTransaction {
public:
  explicit UpdateTransaction(TransactionPlaces places);
  // A transaction left applied but neither committed nor rolled back is rolled
  // back; staging is removed in every case.
  ~UpdateTransaction();
  UpdateTransaction(const UpdateTransaction&) = delete;
  UpdateTransaction& operator=(const UpdateTransaction&) = delete;

  const TransactionPlaces& Places() const { return places_; }

  // The space that staging and backup need, against what the volumes offer:
  // nothing when there is enough, else the first folder short of space.
  std::optional<TransactionProblem> SpaceShortageFor(const std::vector<PlannedFile>& files) const;

  // Creates the journal, which holds the installation's work area from now
  // on, then an empty staging folder. Raises TransactionRefused when an update
  // of this installation is recorded as interrupted or is running in another
  // process (the work area, the other's, is then left as it is), or when the
  // backup of an earlier one is still there.
  void PrepareStaging();

  // Moves the planned files from staging into the installation. Staging must
  // hold exactly the plan, each file with its size (else TransactionRefused);
  // after the swap each one must stand in the installation with its size. On
  // failure everything done is undone before SwapFailed is raised (another
  // failure before the first change raises Exception).
  void Apply(const std::vector<PlannedFile>& plan);

  // Undoes an applied swap. True when the installation is as it was; false
  // when something could not be put back (the backup and journal are then kept).
  // Without the journal nothing was done, and nothing but an empty work
  // folder is touched.
  bool RollBack();

  // Every file in place: records, durably, that the patch level is about to
  // be written to the database that `database` names (the caller's own
  // note, read back by its PatchMarkReader; never a password). From here on
  // the database decides which way an interrupted update goes.
  void RecordPatchMark(const std::string& database);

  // Every file in place and the patch level written: removes backup, staging
  // and journal.
  void Commit();

  // Lets go of the journal and leaves the work area and the installation as
  // they are: the next start's recovery decides which way the update goes
  // (the patch mark met an error and the database could not be asked).
  void Leave();

  // Removes staging and journal while no change has been made (a failure
  // before the swap). Without the journal the work area may be another
  // run's: only an empty work folder is removed.
  void Discard();

  int Replaced() const { return replaced_; }
  int Added() const { return added_; }
  // The first problem of a failed undo.
  const std::string& RestoreProblem() const { return restoreProblem_; }

private:
  TransactionPlaces places_;
  std::unique_ptr<SwapJournal> journal_;
  int replaced_ = 0;
  int added_ = 0;
  std::string restoreProblem_;
};

// The swap failed; `restored` tells whether the installation was put back.
// A failure that the transaction found itself comes with its problem; one
// that the system reported, with the system's message only.
class SwapFailed : public std::exception {
public:
  SwapFailed(std::string message, bool restored, std::optional<TransactionProblem> problem = std::nullopt)
      : message_(std::move(message)), restored_(restored), problem_(std::move(problem)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  bool Restored() const { return restored_; }
  const std::optional<TransactionProblem>& Problem() const { return problem_; }

private:
  std::string message_;
  bool restored_;
  std::optional<TransactionProblem> problem_;
};

// What the undo of an interrupted update found and did.
struct RecoveryReport {
  std::string installation;
  std::string backup;
  int restoredFiles = 0;  // installed files put back from the backup
  int removedFiles = 0;   // files of the package taken out again
  int removedFolders = 0;
  bool committed = false;    // the update had completed; only its leftovers were removed
  bool finished = false;     // the patch level was found written: the update was completed now
  bool markUnknown = false;  // the patch level could not be read: nothing done, journal kept
  std::string journal;
  bool untouched = false;  // it had ended before its first change; only its staging was removed
  bool restored = false;   // the installation is as before the update
  std::string problem;     // why it is not (empty when restored or committed)
};

// Whether the patch level of an interrupted update reached the database that
// the journal's PatchMark record names.
enum class PatchMarkState { Written, NotWritten, Unknown };
// Asks the database named by a PatchMark record; Unknown with `problem` set
// when it cannot be reached or read.
using PatchMarkReader = std::function<PatchMarkState(const std::string& database, std::string& problem)>;

// Finds the journals in `workFolders` and finishes each interrupted update:
// undoes the swap (or, when it had completed, removes what is left of it).
// An update stopped while its patch level was being written is completed when
// `readMark` finds the level written, undone when it finds it not written,
// and left as it is (journal and backup kept) when it cannot tell. A journal
// that another running process holds is left alone.
std::vector<RecoveryReport> RecoverInterruptedUpdates(const std::vector<std::string>& workFolders,
                                                      const PatchMarkReader& readMark);

// Tests only: called with an increasing number after every durable step of a
// swap (journal created, each record, each change), so that a test can end
// the process at each step in turn. Never set by the programs themselves.
void SetSwapStepHook(std::function<void(int step)> hook);
// Tests only: reports a step to the hook (also used around the patch mark).
void ReportSwapStep();
