#include "transaction/UpdateTransaction.h"

#include <cstdio>
#include <set>

#include "transaction/PackagePlan.h"
#include "transaction/UpdateTransactionFiles.h"
#include "transaction/UpdateTransactionUndo.h"
#include "platform/Drives.h"
#include "platform/FileCopy.h"
#include "platform/DurableFiles.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"

using namespace transaction;

namespace {

constexpr const char* WorkFolderName = ".orvade-atualizacao";
constexpr const char* FallbackFolderName = "orvade-atualizacao";
// Files take whole clusters; 4 KiB is the usual cluster of NTFS and ext4.
constexpr uint64_t ClusterBytes = 4096;

std::function<void(int)>& StepHook() {
  static std::function<void(int)> hook;
  return hook;
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') && path[path.size() - 2] != ':')
    path.pop_back();
  return path;
}

std::string LastComponent(const std::string& path) {
  const std::string trimmed = WithoutTrailingSeparators(path);
  const std::size_t last = trimmed.find_last_of("/\\:");
  return last == std::string::npos ? trimmed : trimmed.substr(last + 1);
}

// Names the places after the installation: its folder name for the reader,
// a hash of its whole path so that two installations never share them.
std::string KeyFor(const std::string& installation) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : WithoutTrailingSeparators(installation)) hash = (hash ^ c) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", hash);
  return LastComponent(installation) + "-" + hex;
}

uint64_t Clusters(uint64_t bytes) { return (bytes + ClusterBytes - 1) / ClusterBytes * ClusterBytes; }

std::optional<TransactionProblem> SpaceShortage(const std::string& folder, uint64_t needed) {
  const int64_t free = FreeBytesAvailable(folder);
  if (free < 0 || static_cast<uint64_t>(free) >= needed) return std::nullopt;
  return TransactionProblem{TransactionProblemKind::NotEnoughSpace, folder, {}, needed, static_cast<uint64_t>(free)};
}

}  // namespace

void SetSwapStepHook(std::function<void(int)> hook) { StepHook() = std::move(hook); }

void ReportSwapStep() {
  static int step = 0;
  ++step;
  if (StepHook()) StepHook()(step);
}

std::vector<std::string> WorkFoldersFor(const std::string& webRoot) {
  std::vector<std::string> folders;
  const std::string root = WithoutTrailingSeparators(webRoot);
  std::string parent = ParentOf(root);
  // The parent of "C:\wwwroot" or "/srv" is the volume's root.
  if (parent.empty() && !root.empty() && (root[0] == '/' || root[0] == '\\')) parent = root.substr(0, 1);
  if (parent.size() == 2 && parent[1] == ':') parent += '\\';
  if (!parent.empty() && parent != root) folders.push_back(Join(parent, WorkFolderName));
  folders.push_back(Join(SystemTempFolder(), FallbackFolderName));
  return folders;
}

TransactionPlaces PlacesFor(const std::string& installation, const std::string& webRoot) {
  TransactionPlaces places;
  places.installation = WithoutTrailingSeparators(installation);
  for (const std::string& folder : WorkFoldersFor(webRoot)) {
    if (!CreatePrivateFolder(folder)) continue;
    HideFolder(folder);
    places.workFolder = folder;
    places.renames = OnSameVolume(folder, places.installation);
    break;
  }
  if (places.workFolder.empty())
    throw TransactionRefused({TransactionProblemKind::WorkFolderNotMade, WorkFoldersFor(webRoot).front(),
                              SysErrorMessage(GetLastOSError())});
  const std::string base = Join(places.workFolder, KeyFor(places.installation));
  places.staging = base + ".staging";
  places.backup = base + ".backup";
  places.journal = base + ".journal";
  return places;
}

UpdateTransaction::UpdateTransaction(TransactionPlaces places) : places_(std::move(places)) {}

UpdateTransaction::~UpdateTransaction() {
  try {
    RollBack();
  } catch (...) {
    // A destructor reports nothing; the journal left behind is found at the next start.
  }
}

std::optional<TransactionProblem> UpdateTransaction::SpaceShortageFor(const std::vector<PlannedFile>& files) const {
  uint64_t staged = ClusterBytes, replaced = 0;  // the journal takes a cluster too
  for (const PlannedFile& file : files) {
    staged += Clusters(file.size);
    uint64_t oldSize = 0;
    if (KindOfPath(Join(places_.installation, file.relative), &oldSize) == PathKind::File)
      replaced += Clusters(oldSize);
  }
  if (places_.renames) return SpaceShortage(places_.workFolder, staged);
  // Off the installation's volume the backup is a copy of the replaced files,
  // and the new files are copied onto the installation's volume.
  if (auto shortage = SpaceShortage(places_.workFolder, staged + replaced)) return shortage;
  return SpaceShortage(places_.installation, staged);
}

void UpdateTransaction::PrepareStaging() {
  const auto inProgress = [this] {
    return TransactionRefused({TransactionProblemKind::UpdateInProgress, places_.journal, {}});
  };
  bool held = false;
  if (SwapJournal::Open(places_.journal, held) || held) throw inProgress();
  if (KindOfPath(places_.backup) != PathKind::Missing)
    throw TransactionRefused({TransactionProblemKind::BackupLeftOver, places_.backup, {}});
  // The journal comes first: it holds the installation's work area against a
  // second updater, and only its holder clears a staging folder left behind.
  // A process that ends while staging leaves a journal without changes, whose
  // staging the next start removes.
  JournalHeader header{places_.installation, places_.staging, places_.backup, places_.renames};
  for (int attempt = 1;; ++attempt) {
    // The work folder goes when it is left empty, by any run: make it again
    // if need be, and once more should it go before the journal is in it.
    if (!CreatePrivateFolder(places_.workFolder) || !FlushFolder(ParentOf(places_.workFolder)))
      throw Exception(SystemError(places_.workFolder));
    try {
      journal_ = SwapJournal::Create(places_.journal, header);
      break;
    } catch (const std::exception&) {
      // Another updater made the journal first.
      if (KindOfPath(places_.journal) != PathKind::Missing) throw inProgress();
      if (attempt == 3 || KindOfPath(places_.workFolder) != PathKind::Missing) throw;
    }
  }
  ReportSwapStep();
  if (!RemoveTree(places_.staging)) throw Exception(SystemError(places_.staging));
  if (!CreateDir(places_.staging)) throw Exception(SystemError(places_.staging));
}

void UpdateTransaction::Discard() {
  if (journal_ && transaction::RecordsChanges(journal_->Records())) return;
  // Staging and journal are cleared only by their holder; an empty work
  // folder holds nothing of anyone's.
  if (journal_) {
    RemoveTree(places_.staging);
    journal_->Remove();
    journal_.reset();
  }
  RemoveEmptyFolder(places_.workFolder);
}

namespace {

// One change of a swap, in the order it is made.
struct SwapChange {
  enum Kind { MakeFolder, Replace, Add, FolderInTheWay, FileInTheWay } kind;
  std::string relative;
};

// The changes that put `plan` into the installation, from what stands there
// now: the folders it lacks, then each file replacing or joining; something
// standing in the way is met where the change would be made.
std::vector<SwapChange> ChangesFor(const std::string& installation, const std::vector<PlannedFile>& plan) {
  std::vector<SwapChange> changes;
  std::set<std::string> made;
  for (const PlannedFile& file : plan) {
    const std::string parent = ParentOf(file.relative);
    for (std::size_t start = 0; start < parent.size();) {
      std::size_t end = parent.find_first_of(std::string("/") + PathSeparator, start);
      if (end == std::string::npos) end = parent.size();
      const std::string relativeFolder = parent.substr(0, end);
      start = end + 1;
      if (made.count(relativeFolder)) continue;
      const PathKind kind = KindOfPath(Join(installation, relativeFolder));
      if (kind == PathKind::Missing) {
        changes.push_back({SwapChange::MakeFolder, relativeFolder});
        made.insert(relativeFolder);
      } else if (kind != PathKind::Folder) {
        changes.push_back({SwapChange::FileInTheWay, relativeFolder});
      }
    }
    const PathKind kind = KindOfPath(Join(installation, file.relative));
    changes.push_back({kind == PathKind::Folder    ? SwapChange::FolderInTheWay
                       : kind == PathKind::Missing ? SwapChange::Add
                                                   : SwapChange::Replace,
                       file.relative});
  }
  return changes;
}

}  // namespace

void UpdateTransaction::Apply(const std::vector<PlannedFile>& plan) {
  if (!journal_) throw Exception("Staging was not prepared: " + places_.staging);
  if (auto problem = StagingProblem(places_.staging, plan)) throw TransactionRefused(std::move(*problem));
  // The staged bytes reach the disk, in one pass, before any of them gets a
  // name in the installation.
  std::vector<std::string> staged;
  for (const PlannedFile& file : plan) staged.push_back(Join(places_.staging, file.relative));
  if (!FlushFilesBelow(places_.staging, staged)) throw Exception(SystemError(places_.staging));

  // The whole swap goes to the journal in one flushed write before its first
  // change; its undo looks at the disk for each change, made or not.
  const std::vector<SwapChange> changes = ChangesFor(places_.installation, plan);
  std::vector<JournalRecord> records;
  for (const SwapChange& change : changes) {
    if (change.kind == SwapChange::MakeFolder) records.push_back({JournalRecordKind::Folder, change.relative});
    if (change.kind == SwapChange::Replace) records.push_back({JournalRecordKind::ReplacedFile, change.relative});
    if (change.kind == SwapChange::Add) records.push_back({JournalRecordKind::NewFile, change.relative});
  }
  journal_->Append(records);
  ReportSwapStep();

  try {
    // Renames are flushed once at the end; copies (another volume) are
    // flushed one by one, so that no source goes before its copy is on disk.
    const bool flushEach = !places_.renames;
    std::vector<std::string> touched;
    for (const SwapChange& change : changes) {
      const std::string target = Join(places_.installation, change.relative);
      const std::string source = Join(places_.staging, change.relative);
      std::string error;
      switch (change.kind) {
        case SwapChange::FileInTheWay:
          // The system's own refusal names the cause.
          if (!CreateDir(target)) throw Exception(SystemError(change.relative));
          break;
        case SwapChange::FolderInTheWay: {
          // A folder is never moved aside for a file: the system refuses to
          // put a file in its place, and its refusal names the cause.
          const bool refused = places_.renames ? !RenamePath(source, target, true) : !CopyFileOver(source, target);
          throw Exception(refused ? SystemError(change.relative) : change.relative + ": is a folder");
        }
        case SwapChange::MakeFolder:
          if (!CreateDir(target) || (flushEach && !FlushFolder(ParentOf(target))))
            throw Exception(SystemError(change.relative));
          touched.push_back(ParentOf(target));
          ReportSwapStep();
          break;
        case SwapChange::Replace: {
          const std::string saved = Join(places_.backup, change.relative);
          if (!MakeFolders(places_.backup, ParentOf(change.relative), flushEach))
            throw Exception(SystemError(ParentOf(saved)));
          if (!MoveFile(target, saved, places_.renames, error)) throw Exception(change.relative + ": " + error);
          touched.push_back(ParentOf(saved));
          ReportSwapStep();
          [[fallthrough]];
        }
        case SwapChange::Add:
          if (!MoveFile(source, target, places_.renames, error)) throw Exception(change.relative + ": " + error);
          touched.push_back(ParentOf(target));
          touched.push_back(ParentOf(source));
          ReportSwapStep();
          ++(change.kind == SwapChange::Replace ? replaced_ : added_);
          break;
      }
    }
    if (!FlushFoldersBelow(places_.installation, touched)) throw Exception(SystemError(places_.installation));
    // Whatever else ran meanwhile, the patch mark follows only a complete plan.
    if (auto problem = MissingFromInstallation(places_.installation, plan))
      throw TransactionRefused(std::move(*problem));
  } catch (const TransactionRefused& e) {
    const bool restored = RollBack();
    throw SwapFailed(e.what(), restored, e.Problem());
  } catch (const std::exception& e) {
    const std::string message = e.what();
    const bool restored = RollBack();
    throw SwapFailed(message, restored);
  }
}

bool UpdateTransaction::RollBack() {
  if (!journal_) {
    Discard();
    return true;
  }
  // Once the patch mark is recorded, a next start would ask the database;
  // an undo half done must be finished as an undo, whatever it says.
  if (journal_->Has(JournalRecordKind::PatchMark) && !journal_->Has(JournalRecordKind::Undoing)) {
    try {
      journal_->Append({JournalRecordKind::Undoing, ""});
    } catch (const std::exception& e) {
      restoreProblem_ = e.what();
      journal_.reset();
      return false;
    }
  }
  const UndoOutcome outcome = UndoSwap(journal_->Header(), journal_->Records());
  if (outcome.problem.empty()) {
    RemoveTree(places_.staging);
    RemoveTree(places_.backup);
    journal_->Remove();
    journal_.reset();
    RemoveEmptyFolder(places_.workFolder);
    replaced_ = added_ = 0;
    return true;
  }
  restoreProblem_ = outcome.problem;
  try {
    if (!journal_->Has(JournalRecordKind::RestoreFailed)) journal_->Append({JournalRecordKind::RestoreFailed, ""});
  } catch (const std::exception&) {
    // The journal itself still says that the swap must be undone.
  }
  journal_.reset();
  return false;
}

void UpdateTransaction::RecordPatchMark(const std::string& database) {
  if (!journal_) throw Exception("No swap to mark: " + places_.journal);
  journal_->Append({JournalRecordKind::PatchMark, database});
  ReportSwapStep();
}

void UpdateTransaction::Leave() { journal_.reset(); }

void UpdateTransaction::Commit() {
  if (!journal_) return;
  try {
    journal_->Append({JournalRecordKind::Committed, ""});
  } catch (const std::exception&) {
    // Removing the journal below commits as well; the mark only helps when
    // the removal is interrupted.
  }
  ReportSwapStep();
  RemoveTree(places_.backup);
  RemoveTree(places_.staging);
  journal_->Remove();
  journal_.reset();
  RemoveEmptyFolder(places_.workFolder);
}
