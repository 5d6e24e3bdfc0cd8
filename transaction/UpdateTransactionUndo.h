// Undoing a swap from its journal, for a failed run and for the next start.
#pragma once

#include <string>
#include <vector>

#include "transaction/SwapJournal.h"

namespace transaction {

struct UndoOutcome {
  int restoredFiles = 0;
  int removedFiles = 0;
  int removedFolders = 0;
  std::string problem;  // the first change that could not be undone
};

// True when the records name a change to the installation.
bool RecordsChanges(const std::vector<JournalRecord>& records);

// Undoes the recorded changes, the last first. Each undo looks at the disk
// first, so that a change whose record was written but which never happened,
// or an undo interrupted before, is handled as well.
UndoOutcome UndoSwap(const JournalHeader& header, const std::vector<JournalRecord>& records);

}  // namespace transaction
