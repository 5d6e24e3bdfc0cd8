// Why an update stopped (before its first change to the installation, or at
// the check that ends the swap), with what the updater needs to tell the user
// in its own words: the transaction holds no texts for users.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/SysUtils.h"

enum class TransactionProblemKind {
  NotEnoughSpace,     // path: the folder short of space; needed and available in bytes
  WorkFolderNotMade,  // path: the preferred work folder; systemText: why it could not be made
  UpdateInProgress,   // path: the journal of an update running or interrupted
  BackupLeftOver,     // path: the backup of an earlier update
  StagedUnplanned,    // path: a staged file that no entry of the package names
  StagedSizeDiffers,  // path: a staged file; found its size, expected its entry's
  StagedMissing,      // path: a planned file gone from staging
  NotInInstallation   // path: a planned file not in the installation after the swap; expected its size
};

struct TransactionProblem {
  TransactionProblemKind kind;
  std::string path;
  std::string systemText;
  uint64_t needed = 0;
  uint64_t available = 0;
  uint64_t expected = 0;
  uint64_t found = 0;
};

// Raised for the problems above. The message is a plain summary for logs and
// tests; the updater words the problem from its fields.
class TransactionRefused : public Exception {
public:
  explicit TransactionRefused(TransactionProblem problem) : Exception(Summary(problem)), problem_(std::move(problem)) {}
  const TransactionProblem& Problem() const { return problem_; }

private:
  static std::string Summary(const TransactionProblem& problem) {
    return problem.path + (problem.systemText.empty() ? std::string() : ": " + problem.systemText);
  }
  TransactionProblem problem_;
};
