#include "transaction/UpdateTransactionUndo.h"

#include "transaction/UpdateTransaction.h"
#include "transaction/UpdateTransactionFiles.h"
#include "platform/DurableFiles.h"
#include "platform/FileSystem.h"

namespace transaction {

namespace {

void RemovePartial(const std::string& path) {
  const std::string partial = PartialName(path);
  if (KindOfPath(partial) == PathKind::File) RemoveFileForced(partial);
}

}  // namespace

bool RecordsChanges(const std::vector<JournalRecord>& records) {
  for (const JournalRecord& record : records)
    if (record.kind == JournalRecordKind::Folder || record.kind == JournalRecordKind::ReplacedFile ||
        record.kind == JournalRecordKind::NewFile)
      return true;
  return false;
}

UndoOutcome UndoSwap(const JournalHeader& header, const std::vector<JournalRecord>& records) {
  UndoOutcome outcome;
  auto problem = [&outcome](const std::string& text) {
    if (outcome.problem.empty()) outcome.problem = text;
  };
  // Like the swap, the undo flushes the folders it changed once, at the end,
  // before its caller removes the journal: a crash before that leaves the
  // journal, and each undo below is right whether or not its change (or an
  // earlier undo of it) reached the disk. Copies to another volume flush
  // each file before its source goes.
  std::vector<std::string> touched;
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    const std::string target = Join(header.installation, record->relative);
    const std::string saved = Join(header.backup, record->relative);
    switch (record->kind) {
      case JournalRecordKind::Folder:
        if (KindOfPath(target) == PathKind::Folder) {
          if (RemoveEmptyFolder(target)) {
            ++outcome.removedFolders;
          } else {
            problem(SystemError(target));
          }
        }
        break;
      case JournalRecordKind::NewFile:
        RemovePartial(target);
        if (KindOfPath(target) != PathKind::Missing && KindOfPath(target) != PathKind::Folder) {
          if (RemoveFileForced(target)) {
            ++outcome.removedFiles;
          } else {
            problem(SystemError(target));
          }
        }
        break;
      case JournalRecordKind::ReplacedFile: {
        RemovePartial(target);
        RemovePartial(saved);
        // Without a backup copy the installed file never left its place.
        if (KindOfPath(saved) == PathKind::Missing) break;
        if (KindOfPath(target) != PathKind::Missing && !RemoveFileForced(target)) {
          problem(SystemError(target));
          break;
        }
        std::string error;
        if (MoveFile(saved, target, header.renames, error)) {
          ++outcome.restoredFiles;
          touched.push_back(ParentOf(saved));
        } else {
          problem(target + ": " + error);
        }
        break;
      }
      case JournalRecordKind::PatchMark:
      case JournalRecordKind::Undoing:
      case JournalRecordKind::Committed:
      case JournalRecordKind::RestoreFailed: continue;
    }
    touched.push_back(ParentOf(target));
  }
  // Folders that the undo itself took out need no flush; their parents have one.
  std::vector<std::string> standing;
  for (const std::string& folder : touched)
    if (!folder.empty() && KindOfPath(folder) == PathKind::Folder) standing.push_back(folder);
  // One pass per volume: the backup lies on another one when files moved by copies.
  if (!FlushFoldersBelow(header.installation, standing) ||
      (!header.renames && KindOfPath(header.backup) == PathKind::Folder && !FlushFoldersBelow(header.backup, {})))
    problem(SystemError(header.installation));
  return outcome;
}

}  // namespace transaction

std::vector<RecoveryReport> RecoverInterruptedUpdates(const std::vector<std::string>& workFolders,
                                                      const PatchMarkReader& readMark) {
  using namespace transaction;
  std::vector<RecoveryReport> reports;
  for (const std::string& folder : workFolders) {
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries)) continue;
    for (const FolderEntry& entry : entries) {
      const std::string suffix = ".journal";
      if (entry.kind != PathKind::File || entry.name.size() <= suffix.size() ||
          entry.name.compare(entry.name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const std::string path = Join(folder, entry.name);
      RecoveryReport report;
      std::unique_ptr<SwapJournal> journal;
      try {
        bool held = false;
        journal = SwapJournal::Open(path, held);
      } catch (const std::exception& e) {
        report.problem = e.what();
        report.backup = folder;
        reports.push_back(report);
        continue;
      }
      // Missing by now, or in use by an update that is still running.
      if (!journal) continue;
      const JournalHeader& header = journal->Header();
      report.installation = header.installation;
      report.backup = header.backup;
      report.journal = path;
      bool finished = journal->Has(JournalRecordKind::Committed);
      if (!finished && journal->Has(JournalRecordKind::PatchMark) && !journal->Has(JournalRecordKind::Undoing) &&
          !journal->Has(JournalRecordKind::RestoreFailed)) {
        // Every file was in place when the patch level went to the database:
        // the database alone knows whether the update completed.
        std::string where;
        for (const JournalRecord& record : journal->Records())
          if (record.kind == JournalRecordKind::PatchMark) where = record.relative;
        const PatchMarkState mark = readMark ? readMark(where, report.problem) : PatchMarkState::Unknown;
        if (mark == PatchMarkState::Unknown) {
          report.markUnknown = true;
          reports.push_back(report);
          continue;
        }
        report.problem.clear();
        report.finished = finished = mark == PatchMarkState::Written;
      }
      if (finished) {
        RemoveTree(header.backup);
        RemoveTree(header.staging);
        journal->Remove();
        report.committed = !report.finished;
        reports.push_back(report);
        continue;
      }
      if (!RecordsChanges(journal->Records())) {
        RemoveTree(header.staging);
        journal->Remove();
        report.untouched = report.restored = true;
        reports.push_back(report);
        continue;
      }
      const UndoOutcome outcome = UndoSwap(header, journal->Records());
      report.restoredFiles = outcome.restoredFiles;
      report.removedFiles = outcome.removedFiles;
      report.removedFolders = outcome.removedFolders;
      if (outcome.problem.empty()) {
        RemoveTree(header.staging);
        // A backup that once could not be put back is never deleted.
        if (!journal->Has(JournalRecordKind::RestoreFailed)) RemoveTree(header.backup);
        journal->Remove();
        report.restored = true;
      } else {
        report.problem = outcome.problem;
        try {
          if (!journal->Has(JournalRecordKind::RestoreFailed)) journal->Append({JournalRecordKind::RestoreFailed, ""});
        } catch (const std::exception&) {}
      }
      reports.push_back(report);
    }
    // The place itself goes once nothing is left in it.
    RemoveEmptyFolder(folder);
  }
  return reports;
}
