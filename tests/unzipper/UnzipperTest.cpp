// TAbUnZipper: kind detection, opening and closing, settings that reach the
// archive, the forwarded events and the progress meters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "unzipper/AbUnzper.h"
#include "support/AbUtils.h"
#include "support/AbExcept.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"

namespace {

namespace fs = std::filesystem;

// The fixtures folder is a compile-time definition, so the tests find it from whatever folder they
// are started in.
std::string Fixture(const std::string& name) { return std::string(ORVADE_FIXTURES_DIR) + "/" + name; }

using testcommon::ReadFile;

// Each test gets a fresh temporary folder: archives are written straight into it and extraction
// goes to its out subfolder, so an archive does not turn up among the extracted files.
class Unzipper : public testing::Test {
protected:
  void SetUp() override { fs::create_directories(root_ / "out"); }

  // Writes bytes under root with the given name and returns the full path.
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = root_ / name;
    testcommon::WriteFile(path, bytes);
    return path;
  }
  // Two stored entries, one of them in a subfolder; the tests that count items rely on there being
  // exactly two.
  std::string ZipBytes() {
    return testzip::Build({testzip::Stored("a.txt", "alpha"), testzip::Stored("d/b.txt", "beta")});
  }
  std::string Out() const { return root_ / "out"; }

  testcommon::TempFolder root_{"unzipper", testcommon::TempFolder::Separators::Host};
};

TEST_F(Unzipper, DetectsTheKindByExtensionAndContent) {
  const std::string zip = ZipBytes();
  // These four bytes mark the start of a split zip. What follows them is no archive at all, so the
  // expected kind can rest on the marker alone.
  const std::string spanned = std::string("PK\x07\x08", 4) + "whatever follows";
  const std::string sfx = ReadFile(Fixture("generated/infozip/infozip-sfx-mz-stub.exe"));
  struct Case {
    const char* Name;
    // A reference, so the rows share the large buffers. The last row binds a temporary, which
    // lives as long as the array only because the aggregate is initialised with braces; a
    // constructor or parentheses would leave it dangling.
    const std::string& Bytes;
    TAbArchiveType Kind;
  };
  using enum TAbArchiveType;
  // The same bytes return under several names to show that both sides count: a good zip named .dat
  // or .exe is unknown, the stub archive is self-extracting as .exe but plain zip as .zip, and
  // text named .zip is unknown.
  const Case cases[] = {
      {"pkg.zip", zip, atZip},          {"pkg.JAR", zip, atZip},
      {"pkg.dat", zip, atUnknown},      {"span.zip", spanned, atSpannedZip},
      {"setup.exe", sfx, atSelfExtZip}, {"setup.zip", sfx, atZip},
      {"plain.exe", zip, atUnknown},    {"text.zip", std::string("not a zip"), atUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectArchiveType(Put(c.Name, c.Bytes)), c.Kind) << c.Name;
  // A missing file is judged by its extension alone.
  EXPECT_EQ(DetectArchiveType(root_ / "missing.ZIP"), TAbArchiveType::atZip);
  EXPECT_EQ(DetectArchiveType(root_ / "missing.tgz"), TAbArchiveType::atGzippedTar);
  // An .exe name alone is not enough: without bytes to look at, the answer stays unknown.
  EXPECT_EQ(DetectArchiveType(root_ / "missing.exe"), TAbArchiveType::atUnknown);
}

TEST_F(Unzipper, OpensZipArchivesAndRefusesOtherKindsKeepingTheName) {
  TAbUnZipper unzipper;
  int changes = 0;
  unzipper.OnChange = [&](TAbBaseBrowser* sender) {
    EXPECT_EQ(sender, &unzipper);
    ++changes;
  };
  unzipper.SetFileName(Put("pkg.jar", ZipBytes()));
  ASSERT_NE(unzipper.Archive(), nullptr);
  EXPECT_EQ(unzipper.ArchiveKind(), TAbArchiveType::atZip);
  EXPECT_EQ(unzipper.Archive()->ItemCount(), 2);
  EXPECT_EQ(changes, 1);

  const std::string dat = Put("pkg.dat", ZipBytes());
  // The bytes are a good zip, so the refusal comes from the extension. By then pkg.jar has been
  // closed and the new name is kept, but OnChange stays silent: the count after the release is 2,
  // one for the opening and one for the release.
  EXPECT_THROW(unzipper.SetFileName(dat), EAbUnhandledType);
  EXPECT_EQ(unzipper.Archive(), nullptr);
  EXPECT_EQ(unzipper.FileName(), dat);
  unzipper.ReleaseArchive();  // forgets the name and tells so
  EXPECT_EQ(unzipper.FileName(), "");
  EXPECT_EQ(changes, 2);
  unzipper.ReleaseArchive();  // nothing to release: no event
  EXPECT_EQ(changes, 2);
}

TEST_F(Unzipper, AMissingOrEmptyFileLeavesTheOpenArchiveOpen) {
  TAbUnZipper unzipper;
  const std::string good = Put("good.zip", ZipBytes());
  unzipper.SetFileName(good);
  // Kept to compare identity later: the same pointer shows that the archive was left alone, not
  // closed and opened again.
  TAbArchive* open = unzipper.Archive();
  // Unlike a file of an unhandled kind, a missing or empty one is refused before the open archive
  // is given up, so both the archive and its name survive.
  EXPECT_THROW(unzipper.SetFileName(root_ / "nope.zip"), EAbFileNotFound);
  EXPECT_THROW(unzipper.SetFileName(Put("empty.zip", "")), EAbBadStream);
  EXPECT_EQ(unzipper.Archive(), open);
  EXPECT_EQ(unzipper.FileName(), good);
}

TEST_F(Unzipper, ExtractMatchingNeedsAnOpenArchive) {
  TAbUnZipper unzipper;
  EXPECT_THROW(unzipper.ExtractMatching("*.*"), EAbNoArchive);
}

// Values set early are held by the unzipper and handed over when the archive is made; values set
// later must go through to the archive already open, which is why the same pointer is read again
// at the end.
TEST_F(Unzipper, PasswordAndSettingsReachTheArchiveBeforeAndAfterOpening) {
  TAbUnZipper unzipper;
  unzipper.SetPassword("early");
  unzipper.SetPasswordRetries(5);
  unzipper.SetExtractOptions(eoCreateDirs | eoRestorePath);
  unzipper.SetFileName(Put("p.zip", ZipBytes()));
  TAbZipArchive* zip = unzipper.ZipArchive();
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zip->Password(), "early");
  EXPECT_EQ(zip->PasswordRetries(), 5);
  EXPECT_EQ(zip->ExtractOptions(), eoCreateDirs | eoRestorePath);
  unzipper.SetPassword("late");
  unzipper.SetPasswordRetries(1);
  EXPECT_EQ(zip->Password(), "late");
  EXPECT_EQ(zip->PasswordRetries(), 1);
}

// Without an archive the setter accepts a folder that does not exist, and the error comes only
// with the opening. With one open the setter itself throws and the last good folder stays.
TEST_F(Unzipper, ABaseFolderIsCheckedWhenAnArchiveIsOpen) {
  TAbUnZipper unzipper;
  const std::string missing = root_ / "missing";
  unzipper.SetBaseDirectory(missing);  // kept for now
  EXPECT_EQ(unzipper.BaseDirectory(), missing);
  EXPECT_THROW(unzipper.SetFileName(Put("b.zip", ZipBytes())), EAbNoSuchDirectory);

  TAbUnZipper other;
  other.SetFileName(Put("c.zip", ZipBytes()));
  other.SetBaseDirectory(Out() + AbPathDelim);
  EXPECT_EQ(other.BaseDirectory(), Out());  // the archive drops the trailing separator
  EXPECT_THROW(other.SetBaseDirectory(missing), EAbNoSuchDirectory);
  EXPECT_EQ(other.BaseDirectory(), Out());
}

// A meter that remembers what it was shown.
class RecordingMeter : public TAbMeterLink {
public:
  void DoProgress(uint8_t Progress) override { Shown.push_back(Progress); }
  void Reset() override { ++Resets; }
  // Held as int, not uint8_t, so that it compares directly with the progress vectors and gtest
  // prints numbers instead of characters.
  std::vector<int> Shown;
  int Resets = 0;
};

TEST_F(Unzipper, ExtractsForwardingEventsWithItselfAsSender) {
  TAbUnZipper unzipper;
  RecordingMeter archiveMeter;
  unzipper.SetArchiveProgressMeter(&archiveMeter);
  // The entry d/a.txt must land in out/d, which does not exist yet, so both the path and the
  // making of folders are asked for.
  unzipper.SetExtractOptions(eoCreateDirs | eoRestorePath);
  std::vector<std::string> confirmed;
  unzipper.OnConfirmProcessItem = [&](TAbBaseBrowser* sender, TAbArchiveItem* item, TAbProcessType type,
                                      bool& confirm) {
    EXPECT_EQ(sender, &unzipper);
    EXPECT_EQ(type, ptExtract);
    confirmed.push_back(item->GetStoredName());
    confirm = item->GetStoredName() != "skip.txt";
  };
  std::vector<int> progress;
  unzipper.OnArchiveProgress = [&](TAbBaseBrowser* sender, uint8_t p, bool&) {
    EXPECT_EQ(sender, &unzipper);
    progress.push_back(p);
  };
  testzip::Entry bad = testzip::Stored("bad.txt", "crc is wrong");
  // Flipping one bit of the recorded CRC leaves the content readable but makes its check fail at
  // the end of the extraction.
  bad.Crc ^= 1;
  std::vector<int> failures;
  unzipper.OnProcessItemFailure = [&](TAbBaseBrowser* sender, TAbArchiveItem*, TAbProcessType, TAbErrorClass,
                                      int code) {
    EXPECT_EQ(sender, &unzipper);
    failures.push_back(code);
  };
  unzipper.SetFileName(
      Put("e.zip", testzip::Build({testzip::Stored("d/a.txt", "alpha"), testzip::Stored("skip.txt", "no"), bad})));
  // Three entries in whole percents: 100/3 = 33, 200/3 = 66, 300/3 = 100, then a closing 100. Both
  // records are cleared afterwards, or these steps would be mixed with those of the extraction.
  EXPECT_EQ(progress, (std::vector<int>{33, 66, 100, 100}));  // reading the directory
  progress.clear();
  archiveMeter.Shown.clear();
  unzipper.SetBaseDirectory(Out());
  unzipper.ExtractMatching("*.*");

  EXPECT_EQ(confirmed, (std::vector<std::string>{"d/a.txt", "skip.txt", "bad.txt"}));
  // The refused and the failed entry move the progress on like the good one, so the sequence is
  // the same as for reading.
  EXPECT_EQ(progress, (std::vector<int>{33, 66, 100, 100}));
  EXPECT_EQ(archiveMeter.Shown, progress);
  // Only bad.txt fails; an entry that the confirm handler turns down is not a failure.
  EXPECT_EQ(failures, std::vector<int>{23});
  EXPECT_EQ(ReadFile(Out() + "/d/a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(Out() + "/skip.txt"));
  EXPECT_FALSE(fs::exists(Out() + "/bad.txt"));  // reported, and never put in place
}

TEST_F(Unzipper, ATargetThatCannotBeReplacedIsReportedAsTheEntrysFailure) {
  // A non-empty folder holds the name of the first entry's file.
  fs::create_directories(root_ / "out/held.txt");
  Put("out/held.txt/kept", "kept");
  TAbUnZipper unzipper;
  std::vector<std::string> failures;
  unzipper.OnProcessItemFailure = [&](TAbBaseBrowser*, TAbArchiveItem* item, TAbProcessType type,
                                      TAbErrorClass errorClass, int code) {
    EXPECT_EQ(type, ptExtract);
    EXPECT_EQ(errorClass, ecQuillora);
    EXPECT_EQ(code, 0);
    std::string message;
    try {
      // The handler runs while the exception is still being handled, so it can be thrown again
      // here to read its text. Called from outside a catch block, there would be no current
      // exception to rethrow.
      std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
      message = e.what();
    }
    failures.push_back(item->GetStoredName() + ": " + message);
  };
  unzipper.SetFileName(
      Put("h.zip", testzip::Build({testzip::Stored("held.txt", "new"), testzip::Stored("next.txt", "next")})));
  unzipper.SetBaseDirectory(Out());
  unzipper.ExtractMatching("*.*");

  ASSERT_EQ(failures.size(), 1u);
  // Comparing rfind at position 0 with 0 tests the beginning only; the rest of the message depends
  // on the temporary folder.
  EXPECT_EQ(failures[0].rfind("held.txt: Error Moving File ", 0), 0u) << failures[0];
  EXPECT_EQ(ReadFile(Out() + "/held.txt/kept"), "kept");
  // One entry's failure does not stop the run: the next one is still extracted.
  EXPECT_EQ(ReadFile(Out() + "/next.txt"), "next");
}

TEST_F(Unzipper, ANeedPasswordHandlerAnswerBecomesThePassword) {
  testzip::Entry secret = testzip::Stored("s.txt", "secret text");
  testzip::Encrypt(secret, "open sesame");
  TAbUnZipper unzipper;
  int asked = 0;
  unzipper.OnNeedPassword = [&](TAbCustomUnZipper* sender, std::string& answer) {
    EXPECT_EQ(sender, &unzipper);
    ++asked;
    answer = "open sesame";
  };
  unzipper.SetFileName(Put("s.zip", testzip::Build({secret})));
  unzipper.SetBaseDirectory(Out());
  unzipper.ExtractMatching("*.*");
  // No password is set beforehand, so the handler is asked, and its first answer is right and is
  // kept.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(unzipper.Password(), "open sesame");
  EXPECT_EQ(ReadFile(Out() + "/s.txt"), "secret text");
}

TEST_F(Unzipper, ForgetsAMeterThatIsDestroyed) {
  TAbUnZipper unzipper;
  auto meter = std::make_unique<RecordingMeter>();
  // The unzipper takes a plain pointer and does not own the meter, so the meter's destruction has
  // to clear the link on its own.
  unzipper.SetItemProgressMeter(meter.get());
  EXPECT_EQ(unzipper.ItemProgressMeter(), meter.get());
  meter.reset();
  EXPECT_EQ(unzipper.ItemProgressMeter(), nullptr);
  unzipper.SetFileName(Put("m.zip", ZipBytes()));  // resets the meters: must not touch the old one
  EXPECT_EQ(unzipper.Version(), "3.05");
}

}  // namespace
