// The journal of one update's swap: a write-ahead record of every change made
// to an installation, each record on disk before its change begins, so that
// an interrupted swap can be undone later, by this process or by the next
// start of any of the updater's programs. Free of window and database code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/FileHandle.h"

struct JournalHeader {
  std::string installation;  // the folder being updated
  std::string staging;       // verified new files, laid out as in the installation
  std::string backup;        // the installation's replaced files, laid out the same way
  bool renames = true;       // same volume: files move by rename; else by copy
};

enum class JournalRecordKind {
  Folder,         // about to create this folder of the installation
  ReplacedFile,   // about to move this installed file to the backup and the new one in
  NewFile,        // about to move this new file in where none stood
  PatchMark,      // every file in place; about to write the patch level to the database
                  // that `relative` names (the updater's note, never a password)
  Committed,      // every file in place and the patch level written: nothing to undo
  Undoing,        // the run began its own undo after the patch mark: undo, whatever the database says
  RestoreFailed,  // an undo failed: the backup is kept for good
};

struct JournalRecord {
  JournalRecordKind kind;
  std::string relative;  // below the installation folder (empty for the marks but PatchMark)
};

class SwapJournal {
public:
  ~SwapJournal();
  SwapJournal(const SwapJournal&) = delete;
  SwapJournal& operator=(const SwapJournal&) = delete;

  // Creates the journal file, which must not exist yet, writes the header and
  // makes both the file and its name durable. Raises Exception on failure.
  static std::unique_ptr<SwapJournal> Create(const std::string& path, const JournalHeader& header);

  // Opens a journal left behind, reading its header and every complete record
  // (a record cut short by a crash had not begun its change). Null when the
  // file is missing or another process holds it (`heldElsewhere`); raises
  // Exception when it cannot be read or is not a journal.
  static std::unique_ptr<SwapJournal> Open(const std::string& path, bool& heldElsewhere);

  // Appends one record and flushes it to disk; raises Exception on failure.
  void Append(const JournalRecord& record);
  // Appends the records in one write and one flush: a crash keeps a leading
  // part of them. Raises Exception on failure.
  void Append(const std::vector<JournalRecord>& records);

  // Deletes the journal file (the hold is kept until then).
  bool Remove();

  const std::string& Path() const { return path_; }
  const JournalHeader& Header() const { return header_; }
  const std::vector<JournalRecord>& Records() const { return records_; }
  bool Has(JournalRecordKind kind) const;

private:
  SwapJournal(std::string path, TFileHandle handle);
  void WriteLine(const std::string& line);

  std::string path_;
  TFileHandle handle_;
  JournalHeader header_;
  std::vector<JournalRecord> records_;
};
