// The extraction loop: the order of its events and their default answers,
// skipped and failing entries, aborts and the activity log.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "ArchiveTestSupport.h"
#include "tests/common/Assertions.h"

namespace fs = std::filesystem;

namespace {

using testcommon::ThrowsWithMessage;

// Gives each test a fresh archive of three stored entries and an empty output folder. The handlers
// set here write into events_, progress_ and failures_, which the tests then compare. A test that
// replaces a handler loses that handler's recording unless it does its own.
class ExtractLoop : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(dir_ / "three.zip",
              testzip::Build({Stored("one.txt", "1"), Stored("docs/two.txt", "22"), Stored("three.bin", "333")}));
    fs::create_directory(dir_ / "out");
    archive_ = LoadZip(dir_ / "three.zip");
    archive_->SetBaseDirectory(dir_ / "out");
    // eoRestorePath keeps the "docs/" part of the second entry's name and eoCreateDirs lets that
    // folder be made. Tests that need other behaviour drop one of the two.
    archive_->SetExtractOptions(eoCreateDirs | eoRestorePath);
    // A small stand-in for the real extraction handler: the output path rule,
    // then the entry's bytes written to that path.
    archive_->OnExtractItem = [this](TAbArchive* sender, TAbArchiveItem* item, const std::string& newName) {
      // Recorded before any work is done, so an entry that fails later still shows its extract
      // event ahead of its failure event.
      events_.push_back("extract " + item->GetStoredName());
      auto& zip = static_cast<TAbZipArchive&>(*sender);
      // A copy, because OutputPathFor turns the name into the full output path in place.
      std::string path = newName;
      // A refused overwrite returns false and leaves the entry unwritten without an error, so no
      // failure event follows. A missing folder throws instead and does become a failure.
      if (!TAbArchive::OutputPathFor(zip.BaseDirectory(), path, zip.ExtractOptions(), zip.OnConfirmOverwrite)) return;
      WriteFile(path, ReadEntryData(zip, static_cast<TAbZipItem&>(*item)));
    };
    archive_->OnArchiveProgress = [this](TAbArchive*, uint8_t progress, bool& abort) {
      EXPECT_FALSE(abort);  // preset to the default
      progress_.push_back(progress);
      events_.push_back("progress " + std::to_string(progress));
    };
    archive_->OnProcessItemFailure = [this](TAbArchive* sender, TAbArchiveItem* item, TAbProcessType type,
                                            TAbErrorClass errorClass, int code) {
      EXPECT_EQ(type, ptExtract);
      // The whole failure is at hand during the event, and agrees with it.
      const TAbItemFailure* failure = sender->ItemFailure();
      // A failed assertion leaves only this lambda, which is enough to keep the lines below from
      // using a null pointer.
      ASSERT_NE(failure, nullptr);
      EXPECT_EQ(failure->ErrorClass, errorClass);
      EXPECT_EQ(failure->ErrorCode, code);
      failures_.push_back({item->GetStoredName(), errorClass, code, failure->Kind, failure->Text});
      events_.push_back("failure " + item->GetStoredName());
    };
  }

  // Holds its own copy of a failure, because the archive's record can be read only while the event
  // runs.
  struct Failure {
    std::string name;
    TAbErrorClass errorClass;
    int code;
    TAbFailureKind kind;
    std::string text;
  };

  // Members are destroyed in reverse order, so the archive and its open file go before the folder
  // that holds them. Keep dir_ declared ahead of archive_.
  TempFolder dir_{"archive", HostSeparators};
  std::unique_ptr<TAbZipArchive> archive_;
  std::vector<int> progress_;
  std::vector<std::string> events_;
  std::vector<Failure> failures_;
};

}  // namespace

TEST_F(ExtractLoop, EventsComeInOrderAndEveryEntryIsWritten) {
  archive_->OnConfirmProcessItem = [this](TAbArchive*, TAbArchiveItem* item, TAbProcessType type, bool& confirm) {
    EXPECT_TRUE(confirm);
    EXPECT_EQ(type, ptExtract);
    events_.push_back("confirm " + item->GetStoredName());
  };
  archive_->ExtractMatching("*.*");
  // Each entry is confirmed, extracted and then counted. Progress is the whole-number percentage
  // of entries done: 1 of 3 gives 33, 2 of 3 gives 66 and 3 of 3 gives 100. The second 100 is the
  // closing report made once the loop is over.
  const std::vector<std::string> expected = {
      "confirm one.txt", "extract one.txt",   "progress 33",       "confirm docs/two.txt", "extract docs/two.txt",
      "progress 66",     "confirm three.bin", "extract three.bin", "progress 100",         "progress 100"};
  EXPECT_EQ(events_, expected);
  EXPECT_EQ(ReadFileBytes(dir_ / "out/docs/two.txt"), Bytes({'2', '2'}));
  EXPECT_EQ(ReadFileBytes(dir_ / "out/three.bin"), Bytes({'3', '3', '3'}));
  EXPECT_EQ(archive_->State(), arsIdle);
}

// Progress counts entries passed, not entries written, so all four ways of losing the second entry
// must give the same sequence.
TEST_F(ExtractLoop, SkippedOrFailingSecondEntryStillReportsProgress) {
  struct Case {
    const char* what;
    std::string mask, exclusion;
    bool refuseSecond, failSecond;
  };
  const Case cases[] = {
      {"mask does not match", "one.txt;three.bin", "", false, false},
      {"excluded", "*.*", "docs/*.txt", false, false},
      {"confirmation refused", "*.*", "", true, false},
      {"entry fails", "*.*", "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    progress_.clear();
    failures_.clear();
    // Starts each case with an empty folder, or files left by the previous case would decide the
    // existence checks.
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    archive_->OnConfirmProcessItem = [&](TAbArchive*, TAbArchiveItem* item, TAbProcessType, bool& confirm) {
      if (c.refuseSecond && item->GetStoredName() == "docs/two.txt") confirm = false;
    };
    auto extract = archive_->OnExtractItem;
    if (c.failSecond) {
      // Wraps the fixture's handler so that only the second entry throws and the other two are
      // still written.
      archive_->OnExtractItem = [&](TAbArchive* a, TAbArchiveItem* item, const std::string& n) {
        if (item->GetStoredName() == "docs/two.txt") throw EAbZipBadCRC();
        extract(a, item, n);
      };
    }
    archive_->ExtractMatchingExcept(c.mask, c.exclusion);
    // The wrapper refers to locals of this round, so the real handler goes back before they end.
    // Without this the next case would also save the wrapper as its own extract handler.
    archive_->OnExtractItem = extract;
    EXPECT_EQ(progress_, (std::vector<int>{33, 66, 100, 100}));
    EXPECT_TRUE(fs::exists(dir_ / "out/one.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "out/docs/two.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "out/three.bin"));
    // Only a thrown error is reported as a failure. A mask that does not match, an exclusion and a
    // refused confirmation pass silently.
    EXPECT_EQ(failures_.size(), c.failSecond ? 1u : 0u);
  }
}

TEST_F(ExtractLoop, FailuresAreClassifiedAndTheLoopGoesOn) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    TAbErrorClass errorClass;
    int code;
    // The kind tells apart what the class does not. A wrong password seen by the inflater and
    // undecodable data are both ecOther with code 0, and only Password or CorruptData separates
    // them.
    TAbFailureKind kind;
    std::string text;
  };
  using enum TAbFailureKind;
  // The last row throws a plain int, so the loop has to catch more than exception objects and
  // supply a text itself. The row for std::runtime_error shows that foreign exceptions keep their
  // own message.
  const Case cases[] = {
      {"archive error", [] { throw EAbZipBadCRC(); }, ecQuillora, 23, Other, "Failed CRC Check"},
      {"archive error of its own message", [] { throw EAbException("own"); }, ecQuillora, 0, Other, "own"},
      {"refused password", [] { throw EAbZipInvalidPassword(); }, ecQuillora, AbInvalidPassword, Password,
       MessageForCode(AbInvalidPassword)},
      {"refused password of the inflater", [] { throw EAbInflatePasswordError(); }, ecOther, 0, Password,
       "Inflate: stream is encrypted but passphrase is wrong"},
      {"undecodable data", [] { throw EAbInflateError(EAbInternalInflateError("bad [here]")); }, ecOther, 0,
       CorruptData, "Quillora inflate error, possibly a corrupted compressed stream. (Internal cause: bad [here])"},
      {"input/output error", [] { throw EInOutError("io", 5); }, ecInOutError, 5, Other, "io"},
      {"filer error", [] { throw EReadError("Stream read error"); }, ecFilerError, 0, Other, "Stream read error"},
      {"open error", [] { throw EFOpenError("cannot open"); }, ecFileOpenError, 0, Other, "cannot open"},
      {"create error", [] { throw EFCreateError("cannot create"); }, ecFileCreateError, 0, Other, "cannot create"},
      {"anything else", [] { throw std::runtime_error("other"); }, ecOther, 0, Other, "other"},
      {"no error object", [] { throw 42; }, ecOther, 0, Other, "Unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    failures_.clear();
    int extracted = 0;
    archive_->OnExtractItem = [&](TAbArchive*, TAbArchiveItem*, const std::string&) {
      ++extracted;
      c.raise();
    };
    // Errors of an entry must not leave ExtractMatching: the handler throws for each of the three
    // entries and is still called three times.
    EXPECT_NO_THROW(archive_->ExtractMatching("*.*"));
    EXPECT_EQ(extracted, 3);
    ASSERT_EQ(failures_.size(), 3u);
    // Looks at the middle failure, which has an entry handled before it and another after it.
    EXPECT_EQ(failures_[1].errorClass, c.errorClass);
    EXPECT_EQ(failures_[1].code, c.code);
    EXPECT_EQ(failures_[1].kind, c.kind);
    EXPECT_EQ(failures_[1].text, c.text);
    EXPECT_EQ(archive_->ItemFailure(), nullptr);  // only during the event
    EXPECT_EQ(archive_->State(), arsIdle);
  }
}

// The same missing handler has two outcomes. Within the loop it is caught and reported for each
// entry with code 3, while TestItem and ExtractItemToStream act on a single entry and throw to the
// caller.
TEST_F(ExtractLoop, MissingHandlerIsAnEntryFailure) {
  archive_->OnExtractItem = nullptr;
  archive_->ExtractMatching("*.*");
  ASSERT_EQ(failures_.size(), 3u);
  EXPECT_EQ(failures_[0].errorClass, ecQuillora);
  EXPECT_EQ(failures_[0].code, 3);
  archive_->OnTestItem = nullptr;
  EXPECT_THROW(archive_->TestItem(0), EAbZipNoExtraction);
  TMemoryStream out;
  EXPECT_THROW(archive_->ExtractItemToStream(0, &out), EAbZipNoExtraction);
}

TEST_F(ExtractLoop, MissingOutputFolderFailsTheEntryOnly) {
  // Without eoCreateDirs nobody makes out/docs, so the second entry fails with code 19. The other
  // two go straight into the existing out folder and are written.
  archive_->SetExtractOptions(eoRestorePath);
  archive_->ExtractMatching("*.*");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].name, "docs/two.txt");
  EXPECT_EQ(failures_[0].code, 19);
  EXPECT_TRUE(fs::exists(dir_ / "out/one.txt"));
  EXPECT_TRUE(fs::exists(dir_ / "out/three.bin"));
}

TEST_F(ExtractLoop, ExistingFilesFollowTheOverwriteAnswer) {
  WriteFile(dir_ / "out/one.txt", std::string("old"));
  archive_->ExtractMatching("one.txt");  // no handler: overwritten
  EXPECT_EQ(ReadFileBytes(dir_ / "out/one.txt"), Bytes({'1'}));
  // The first extraction replaced the content with "1", so the old text is put back before the
  // refusal is tried.
  WriteFile(dir_ / "out/one.txt", std::string("old"));
  // The loop reaches this answer through the fixture's extract handler, which passes the archive's
  // OnConfirmOverwrite on to OutputPathFor.
  archive_->OnConfirmOverwrite = [](std::string&, bool& confirm) { confirm = false; };
  archive_->ExtractMatching("one.txt");
  EXPECT_EQ(ReadFileBytes(dir_ / "out/one.txt"), Bytes({'o', 'l', 'd'}));
  EXPECT_TRUE(failures_.empty());
}

// An abort answered in the progress event leaves the loop as an exception and not as an entry
// failure. It takes effect after the first entry is written, so the second is never started and no
// closing 100 is reported.
TEST_F(ExtractLoop, AbortAnswerStopsTheLoop) {
  archive_->OnArchiveProgress = [this](TAbArchive*, uint8_t progress, bool& abort) {
    progress_.push_back(progress);
    abort = progress == 33;
  };
  EXPECT_THROW(archive_->ExtractMatching("*.*"), EAbUserAbort);
  EXPECT_EQ(progress_, std::vector<int>{33});
  EXPECT_TRUE(fs::exists(dir_ / "out/one.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "out/docs/two.txt"));
}

// An abort thrown by an entry is first reported as that entry's failure, with code 9. The invalid
// state then stops the loop with EAbNoArchive before the second entry, and the archive does not
// return to idle. With the state left alone, the loop would go on as it does after other entry
// errors.
TEST_F(ExtractLoop, EntryThatInvalidatesTheArchiveEndsTheLoop) {
  int extracted = 0;
  archive_->OnExtractItem = [&](TAbArchive* sender, TAbArchiveItem*, const std::string&) {
    ++extracted;
    sender->SetState(arsInvalid);  // what an aborted extraction to a file does
    throw EAbUserAbort();
  };
  EXPECT_THROW(archive_->ExtractMatching("*.*"), EAbNoArchive);
  EXPECT_EQ(extracted, 1);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].code, 9);
  EXPECT_EQ(archive_->State(), arsInvalid);
}

// With nothing to count, even the closing 100 is left out.
TEST_F(ExtractLoop, ArchiveWithoutEntriesReportsNoProgress) {
  WriteFile(dir_ / "empty.zip", testzip::Build({}));
  auto empty = LoadZip(dir_ / "empty.zip");
  int calls = 0;
  empty->OnArchiveProgress = [&](TAbArchive*, uint8_t, bool&) { ++calls; };
  empty->ExtractMatching("*.*");
  EXPECT_EQ(calls, 0);
}

TEST_F(ExtractLoop, RefusedEntriesAreNeitherExtractedNorLogged) {
  archive_->SetLogFile(dir_ / "log.txt");
  archive_->SetLogging(true);
  archive_->OnConfirmProcessItem = [](TAbArchive*, TAbArchiveItem*, TAbProcessType, bool& confirm) { confirm = false; };
  archive_->ExtractMatching("*.*");
  EXPECT_EQ(progress_, (std::vector<int>{33, 66, 100, 100}));
  EXPECT_FALSE(fs::exists(dir_ / "out/one.txt"));
  archive_->SetLogging(false);  // closes the log
  const Bytes log = ReadFileBytes(dir_ / "log.txt");
  // The single line is the one that names the archive; the three refused entries add none,
  // although progress above still counts them.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(ExtractLoop, LogHasTheArchiveLineThenOneLinePerEntry) {
  archive_->SetLogFile(dir_ / "log.txt");
  archive_->SetLogging(true);
  archive_->ExtractMatching("one.txt;three.bin");
  // The log has to be closed before it is read back, so that every line is in the file.
  archive_->SetLogging(false);
  const Bytes bytes = ReadFileBytes(dir_ / "log.txt");
  const std::string log(bytes.begin(), bytes.end());
  // Lines end in CR LF, and the parts that vary are matched loosely. A dot matches neither CR nor
  // LF, so no group can run into the next line, and since the whole text must match, a line for
  // the unselected docs/two.txt would fail the test.
  const std::regex lines("(.*) logging (.+)\r\none\\.txt extracted (.+)\r\nthree\\.bin extracted (.+)\r\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(log, match, lines)) << log;
  // The match refers into the log string, which has to stay alive and unchanged until here.
  EXPECT_EQ(match[1], dir_ / "three.zip");
}

TEST_F(ExtractLoop, LogFileThatCannotBeCreatedIsAnError) {
  archive_->SetLogFile(dir_ / "missing/log.txt");
  EXPECT_TRUE(ThrowsWithMessage<EAbException>([&] { archive_->SetLogging(true); }, "Error creating Log File",
                                              [&](const EAbException& e) { EXPECT_EQ(e.ErrorCode, 0); }));
  // Logging stays switched on although no file could be opened, and a later extraction must cope
  // with that without throwing.
  EXPECT_TRUE(archive_->Logging());
  EXPECT_NO_THROW(archive_->ExtractMatching("*.*"));
}

TEST_F(ExtractLoop, ExtractEntryTakesANewName) {
  archive_->SetExtractOptions(eoCreateDirs);
  // The index counts from 0, so 2 is three.bin, and the given name replaces the stored one under
  // the base directory.
  archive_->ExtractEntry(2, "renamed.bin");
  EXPECT_EQ(ReadFileBytes(dir_ / "out/renamed.bin"), Bytes({'3', '3', '3'}));
  // The item in work is still set after the call returns.
  EXPECT_EQ(archive_->ItemInWork(), archive_->ItemAt(2));
}

TEST_F(ExtractLoop, StepProgressReachesTheItemProgressEventForTheItemInWork) {
  std::vector<std::pair<std::string, int>> seen;
  archive_->OnArchiveItemProgress = [&](TAbArchive*, TAbArchiveItem* item, uint8_t progress, bool& abort) {
    EXPECT_FALSE(abort);
    seen.emplace_back(item->GetStoredName(), progress);
    // Reports of 10 and 20 let the work go on, and 50 asks to stop.
    abort = progress >= 50;
  };
  archive_->OnExtractItem = [](TAbArchive* sender, TAbArchiveItem*, const std::string&) {
    // Starts as true on purpose: OnStepProgress must reset it to false before the event, which the
    // handler above checks, and then hand back the handler's answer.
    bool abort = true;
    sender->OnStepProgress(10, abort);
    EXPECT_FALSE(abort);
    sender->InflateProgressStep(20);
    // InflateProgressStep has no abort parameter, so a stop request comes out as an exception. It
    // is caught right here, inside the handler, which is why no entry failure is recorded at the
    // end.
    EXPECT_THROW(sender->InflateProgressStep(50), EAbUserAbort);
  };
  archive_->ExtractEntry(1, "");
  const std::vector<std::pair<std::string, int>> expected = {
      {"docs/two.txt", 10}, {"docs/two.txt", 20}, {"docs/two.txt", 50}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(failures_.empty());
}

// With no changes there is nothing to write, so Save returns before asking for confirmation and
// leaves the entries at their old indexes.
TEST_F(ExtractLoop, SaveLeavesAnUnchangedArchiveAlone) {
  int asked = 0;
  archive_->OnSaveConfirm = [&](TAbArchive*, bool&) { ++asked; };
  EXPECT_NO_THROW(archive_->Save());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(archive_->State(), arsIdle);
  EXPECT_EQ(archive_->IndexOfItem(archive_->ItemAt(1)), 1);
}

// The constructor itself throws on a null stream, so no helper without a stream can exist.
TEST(ArchiveStreamHelper, RefusesAMissingStream) {
  EXPECT_TRUE(ThrowsWithMessage<Exception>([&] { TAbArchiveStreamHelper helper(nullptr); }, "nil stream"));
}
