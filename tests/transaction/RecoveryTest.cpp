// Recovery at the next start from journals left on disk, without a database
// server: the journal of the previous build, a journal that is not ours, a
// header cut short, and a swap stopped while its patch level was written
// (the database's answer stands in as a function).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "platform/DurableFiles.h"
#include "transaction/SwapJournal.h"
#include "transaction/UpdateTransaction.h"

namespace {

const testcommon::WriteOptions WithFolders{.CreateFolders = true};

// An installation under a web root, swapped halfway or wholly: default.asp
// replaced (its old content in the backup), novo.asp added in the new folder
// novos/. `swapped` says whether the changes were made or only journaled.
struct Interrupted {
  testcommon::TempFolder root{"recovery"};
  std::string webRoot = root / "www";
  std::string installation = root / "www/orvade_local";
  TransactionPlaces places;

  explicit Interrupted(bool swapped) {
    testcommon::WriteFile(installation + "/default.asp", "old default", WithFolders);
    testcommon::WriteFile(installation + "/cad/kept.asp", "kept", WithFolders);
    places = PlacesFor(installation, webRoot);
    if (!swapped) {
      testcommon::WriteFile(places.staging + "/default.asp", "new default", WithFolders);
      testcommon::WriteFile(places.staging + "/novos/novo.asp", "new file", WithFolders);
      return;
    }
    testcommon::WriteFile(places.backup + "/default.asp", "old default", WithFolders);
    testcommon::WriteFile(installation + "/default.asp", "new default", WithFolders);
    testcommon::WriteFile(installation + "/novos/novo.asp", "new file", WithFolders);
  }

  std::string Read(const std::string& relative) const {
    return testcommon::TryReadFile(installation + "/" + relative).value_or("<missing>");
  }
  bool Updated() const { return Read("default.asp") == "new default" && Read("novos/novo.asp") == "new file"; }
  bool AsBefore() const {
    return Read("default.asp") == "old default" && Read("novos/novo.asp") == "<missing>" &&
           Read("cad/kept.asp") == "kept" && KindOfPath(installation + "/novos") == PathKind::Missing;
  }
  bool NothingLeft() const {
    std::vector<FolderEntry> entries;
    ListFolder(root / "www", entries);
    return entries.size() == 1 && !testcommon::TryReadFile(places.journal) && !ListFolder(places.workFolder, entries);
  }
};

const std::vector<JournalRecord> SwapRecords = {{JournalRecordKind::ReplacedFile, "default.asp"},
                                                {JournalRecordKind::Folder, "novos"},
                                                {JournalRecordKind::NewFile, "novos/novo.asp"}};

void WriteJournal(const TransactionPlaces& places, const std::vector<JournalRecord>& records) {
  const auto journal =
      SwapJournal::Create(places.journal, {places.installation, places.staging, places.backup, places.renames});
  journal->Append(records);
}

std::vector<RecoveryReport> Recover(const Interrupted& update, const PatchMarkReader& reader = nullptr) {
  // The test's own work folder only: the system's temporary one is shared.
  return RecoverInterruptedUpdates({update.places.workFolder}, reader);
}

}  // namespace

// The swap journaled whole before its first change: undone from the plan
// whether every change was made or none.
TEST(Recovery, UndoesThePlanWhateverWasDone) {
  for (const bool swapped : {true, false}) {
    Interrupted update(swapped);
    WriteJournal(update.places, SwapRecords);
    const std::vector<RecoveryReport> reports = Recover(update);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].restored) << reports[0].problem;
    EXPECT_EQ(reports[0].restoredFiles, swapped ? 1 : 0);
    EXPECT_EQ(reports[0].removedFiles, swapped ? 1 : 0);
    EXPECT_TRUE(update.AsBefore()) << swapped;
    EXPECT_TRUE(update.NothingLeft()) << swapped;
  }
}

// A journal that the previous build left (version 1, one record per change)
// is undone as before.
TEST(Recovery, UndoesAJournalOfThePreviousBuild) {
  Interrupted update(true);
  testcommon::WriteFile(update.places.journal,
                        "ORVADE-SWAP-JOURNAL 1\ninstallation " + update.installation + "\nstaging " +
                            update.places.staging + "\nbackup " + update.places.backup +
                            "\nmode rename\nreplace default.asp\nfolder novos\nnew novos/novo.asp\n");
  const std::vector<RecoveryReport> reports = Recover(update);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].restored) << reports[0].problem;
  EXPECT_TRUE(update.AsBefore());
  EXPECT_TRUE(update.NothingLeft());
}

// A file in the journal's place that is not a journal of ours is never
// removed nor read as one: recovery reports it and no update starts over it.
TEST(Recovery, RefusesAJournalThatIsNotOurs) {
  for (const std::string& content :
       {std::string("garbage without a line feed"),
        std::string("ORVADE-SWAP-JOURNAL 9\ninstallation x\nstaging y\nbackup z\nmode rename\n")}) {
    Interrupted update(true);
    testcommon::WriteFile(update.places.journal, content);
    const std::vector<RecoveryReport> reports = Recover(update);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].problem, "");
    EXPECT_FALSE(reports[0].restored);
    EXPECT_EQ(testcommon::ReadFile(update.places.journal), content);
    EXPECT_TRUE(update.Updated());

    UpdateTransaction next(update.places);
    EXPECT_ANY_THROW(next.PrepareStaging()) << content;
    EXPECT_EQ(testcommon::ReadFile(update.places.journal), content);
  }
}

// A header cut short by the end of its process: nothing had changed, and the
// journal goes without a word.
TEST(Recovery, RemovesAHeaderCutShort) {
  for (const std::string& content : {std::string("ORVADE-SWAP-JO"), std::string("ORVADE-SWAP-JOURNAL 2\ninstallation "),
                                     std::string("ORVADE-SWAP-JOURNAL 1\ninstallation x\nstag")}) {
    Interrupted update(false);
    testcommon::WriteFile(update.places.journal, content);
    EXPECT_EQ(Recover(update).size(), 0u) << content;
    EXPECT_FALSE(testcommon::TryReadFile(update.places.journal).has_value()) << content;
  }
}

// Stopped between the patch mark and the commit mark: the database decides.
TEST(Recovery, ThePatchMarkAsksTheDatabase) {
  struct Case {
    PatchMarkState answer;
    bool undoingRecorded;  // the run itself had begun to undo
    bool finished, restored, kept;
  };
  const Case cases[] = {
      {PatchMarkState::Written, false, true, false, false},
      {PatchMarkState::NotWritten, false, false, true, false},
      {PatchMarkState::Unknown, false, false, false, true},
      {PatchMarkState::Written, true, false, true, false},
  };
  for (const Case& c : cases) {
    Interrupted update(true);
    std::vector<JournalRecord> records = SwapRecords;
    records.push_back({JournalRecordKind::PatchMark, "local\t/db/orvadelocal.dat\tlocalhost"});
    if (c.undoingRecorded) records.push_back({JournalRecordKind::Undoing, ""});
    WriteJournal(update.places, records);
    std::string asked;
    const std::vector<RecoveryReport> reports = Recover(update, [&](const std::string& note, std::string& problem) {
      asked = note;
      if (c.answer == PatchMarkState::Unknown) problem = "connection refused";
      return c.answer;
    });
    const std::string label = std::to_string(int(c.answer)) + (c.undoingRecorded ? " undoing" : "");
    ASSERT_EQ(reports.size(), 1u) << label;
    EXPECT_EQ(asked, c.undoingRecorded ? "" : "local\t/db/orvadelocal.dat\tlocalhost") << label;
    EXPECT_EQ(reports[0].finished, c.finished) << label;
    EXPECT_EQ(reports[0].restored, c.restored) << label;
    EXPECT_EQ(reports[0].markUnknown, c.kept) << label;
    if (c.kept) {
      EXPECT_EQ(reports[0].problem, "connection refused");
      EXPECT_EQ(reports[0].journal, update.places.journal);
      EXPECT_TRUE(update.Updated());
      EXPECT_TRUE(testcommon::TryReadFile(update.places.journal).has_value());
      EXPECT_TRUE(testcommon::TryReadFile(update.places.backup + "/default.asp").has_value());
    } else {
      EXPECT_TRUE(c.finished ? update.Updated() : update.AsBefore()) << label;
      EXPECT_TRUE(update.NothingLeft()) << label;
    }
  }
}
