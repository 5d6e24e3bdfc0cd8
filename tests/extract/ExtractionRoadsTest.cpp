// Extraction of single entries: the password dialogue of each road, the CRC
// check, progress and abort, the version check, the local header test and the
// temporary-file-then-copy extraction to a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "support/AbExcept.h"
#include "tests/common/BitWriter.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"

namespace {

using testcommon::ReadFile;

namespace fs = std::filesystem;

// An archive read from bytes in memory, with the extraction handlers installed.
struct MemoryArchive {
  // Archive keeps a pointer to Stream, so Stream is declared first: members are destroyed in
  // reverse order and the archive goes before the stream it reads.
  TMemoryStream Stream;
  std::unique_ptr<TAbZipArchive> Archive;

  explicit MemoryArchive(const std::vector<testzip::Entry>& entries) {
    const std::string bytes = testzip::Build(entries);
    Stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    Stream.SetPosition(0);
    Archive = std::make_unique<TAbZipArchive>(&Stream, "memory.zip");
    Archive->Load();
  }
  TAbArchiveItem* Item(int i) { return Archive->ItemAt(i); }
  std::string ExtractToString(int i) {
    TMemoryStream out;
    ExtractZipItemToStream(Archive.get(), Item(i), &out);
    // The length is passed explicitly because an entry may contain zero bytes. If extraction
    // throws, the partial output is dropped with the local stream.
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  }
};

// The i / 13 term shifts the pattern every 13 characters, so the text does not simply repeat every
// 26: i = 0 gives 'a', i = 26 gives (182 + 2) % 26 = 2, a 'c'. The length of 3000 also fixes the
// percentages expected by the progress tests.
const std::string kContent = [] {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return text;
}();

// One encrypted entry of every road, password "right".
testzip::Entry EncryptedEntry(const std::string& road) {
  // The stored entry already carries the name, CRC and size of the plain content, so the shrink
  // branch has to change only payload and method. Without zlib the deflate branch leaves the entry
  // stored, and callers must skip that road.
  testzip::Entry entry = testzip::Stored("e.txt", kContent);
  if (road == "deflate") {
#ifdef ORVADE_HAVE_ZLIB
    entry = testzip::Deflated("e.txt", kContent);
#endif
  } else if (road == "shrink") {
    // A shrunk stream of single-byte codes only.
    testcommon::BitWriter bits;
    // Shrinking starts with 9-bit codes, and those below 256 stand for single bytes, so 3000
    // characters become 27000 bits, or 3375 bytes. The cast to uint8_t keeps a negative char from
    // turning into a different code.
    for (char c : kContent) bits.Put(static_cast<uint8_t>(c), 9);
    entry.Payload = bits.Bytes();
    entry.Method = 1;
  }
  // Encryption comes last, as it has to cover the payload in its final, compressed form.
  testzip::Encrypt(entry, "right");
  return entry;
}

struct PasswordCase {
  const char* Road;
  int RightAnswerAt;  // the question whose answer is the right password (0: never)
  uint8_t Retries;
  bool Succeeds;
  // How often the handler must have been called by the end, whether or not the entry was
  // extracted.
  int Questions;
  const char* StartPassword = "wrong";  // "": the first question asks for a missing password
};

class PasswordDialogue : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordDialogue, TriesAsOftenAsTheRoadAllows) {
  const PasswordCase& c = GetParam();
#ifndef ORVADE_HAVE_ZLIB
  if (std::string(c.Road) == "deflate") GTEST_SKIP() << "needs zlib";
#endif
  MemoryArchive zip({EncryptedEntry(c.Road)});
  zip.Archive->SetPassword(c.StartPassword);
  zip.Archive->SetPasswordRetries(c.Retries);
  int questions = 0;
  zip.Archive->OnNeedPassword = [&](TAbArchive*, std::string& answer) {
    ++questions;
    // The counter is raised first, so questions are numbered from 1 and a RightAnswerAt of 0 never
    // matches. Stored with 3 retries: "wrong" fails, answers 1 and 2 fail, answer 3 is right and
    // the fourth try succeeds. Deflate with 3 retries has only three tries, so a right third
    // answer comes too late.
    answer = questions == c.RightAnswerAt ? "right" : "wrong";
  };
  if (c.Succeeds) {
    EXPECT_EQ(zip.ExtractToString(0), kContent);
  } else {
    // The answers are never empty, so running out of tries is the only way to fail here, and it
    // must not show up as a user abort.
    EXPECT_THROW(zip.ExtractToString(0), EAbZipInvalidPassword);
  }
  EXPECT_EQ(questions, c.Questions);
}

// Stored entries try the header 1 + retries times, deflated and legacy ones
// as many times as the retries; each failed attempt asks again, the last one
// included, except on the stored road. A question for a missing password
// counts as a retry on the stored and deflated roads; the legacy road tries
// the empty password instead.
INSTANTIATE_TEST_SUITE_P(
    Roads, PasswordDialogue,
    testing::Values(PasswordCase{"stored", 3, 3, true, 3}, PasswordCase{"stored", 0, 3, false, 3},
                    PasswordCase{"deflate", 2, 3, true, 2}, PasswordCase{"deflate", 3, 3, false, 3},
                    PasswordCase{"shrink", 2, 3, true, 2}, PasswordCase{"shrink", 3, 3, false, 3},
                    PasswordCase{"stored", 0, 0, false, 0}, PasswordCase{"deflate", 0, 0, false, 1},
                    PasswordCase{"shrink", 1, 0, false, 0}, PasswordCase{"stored", 3, 3, true, 3, ""},
                    PasswordCase{"deflate", 3, 3, false, 3, ""}, PasswordCase{"shrink", 3, 3, false, 3, ""},
                    PasswordCase{"stored", 0, 1, false, 1, ""}, PasswordCase{"deflate", 0, 1, false, 2, ""}),
    [](const testing::TestParamInfo<PasswordCase>& info) {
      // Test names must be unique within the suite. {"stored", 3, 3} occurs with both start
      // passwords, so without the suffix both would be called stored_answer3_retries3.
      return std::string(info.param.Road) + "_answer" + std::to_string(info.param.RightAnswerAt) + "_retries" +
             std::to_string(info.param.Retries) + (*info.param.StartPassword == '\0' ? "_nopassword" : "");
    });

// A plain TEST runs once, outside the parameter list. The cases above are registered as
// Roads/PasswordDialogue, so a filter on PasswordDialogue.* selects this test and not those.
TEST(PasswordDialogue, AnEmptyAnswerAbortsExceptOnTheLegacyRoadWhichTriesIt) {
  for (const char* road : {"stored", "deflate", "shrink"}) {
#ifndef ORVADE_HAVE_ZLIB
    if (std::string(road) == "deflate") continue;
#endif
    MemoryArchive zip({EncryptedEntry(road)});
    zip.Archive->SetPassword("wrong");
    int questions = 0;
    zip.Archive->OnNeedPassword = [&](TAbArchive*, std::string& answer) {
      ++questions;
      answer.clear();
    };
    if (std::string(road) == "shrink") {
      EXPECT_THROW(zip.ExtractToString(0), EAbZipInvalidPassword);
      // The retries are not set in this test, so the three questions rest on the archive's
      // default. Each empty answer is tried as a password, fails and leads to the next question.
      EXPECT_EQ(questions, 3);
    } else {
      EXPECT_THROW(zip.ExtractToString(0), EAbUserAbort) << road;
      EXPECT_EQ(questions, 1);
    }
  }
}

TEST(PasswordDialogue, WithoutAHandlerTheLegacyRoadStopsAndAnEmptyPasswordIsRefused) {
  MemoryArchive zip({EncryptedEntry("shrink")});
  zip.Archive->SetPassword("wrong");
  EXPECT_THROW(zip.ExtractToString(0), EAbZipInvalidPassword);
  // Here neither a password nor a handler is set, so there is nothing to try and nobody to ask.
  MemoryArchive empty({EncryptedEntry("stored")});
  EXPECT_THROW(empty.ExtractToString(0), EAbZipInvalidPassword);  // no password at all
}

TEST(CheckValue, WithADataDescriptorTheHeaderEndsWithTheTimeNotTheCrc) {
  testzip::Entry entry = testzip::Stored("dd.txt", "data descriptor entry");
  // Bit 3 announces a data descriptor. It has to be set before Encrypt, which takes the check byte
  // from the high byte of the time, 0x7B of 0x7B21, when the bit is on and from the CRC otherwise.
  entry.Flags = 8;
  entry.Time = 0x7B21;
  testzip::Encrypt(entry, "right");  // check byte 0x7B
  testzip::Entry byCrc = testzip::Stored("crc.txt", "data descriptor entry");
  byCrc.Time = 0x7B21;
  testzip::Encrypt(byCrc, "right");  // check byte from the CRC...
  byCrc.Flags |= 8;                  // ...but the header says "time"
  // If the top byte of the CRC happened to be 0x7B, the wrong check byte would match the time by
  // chance and the refusal below would prove nothing.
  ASSERT_NE(byCrc.Crc >> 24, 0x7Bu);
  MemoryArchive zip({entry, byCrc});
  zip.Archive->SetPassword("right");
  EXPECT_EQ(zip.ExtractToString(0), "data descriptor entry");
  // The password is right, yet the header ends with a CRC byte where the flag promises a time
  // byte, so it is refused as if it were wrong.
  EXPECT_THROW(zip.ExtractToString(1), EAbZipInvalidPassword);
}

// A mismatch is raised whether or not a failure handler is set: the loop, not
// the decoder, reports it, so that nothing decoded passes for the entry.
TEST(CrcCheck, AMismatchIsRaisedWithOrWithoutAFailureHandler) {
  testzip::Entry entry = testzip::Stored("bad.txt", "some bytes");
  // Only the recorded CRC is altered. The data itself decodes without trouble, so the final
  // comparison is the one thing that can fail.
  entry.Crc ^= 0x80;
  MemoryArchive zip({entry});
  EXPECT_THROW(zip.ExtractToString(0), EAbZipBadCRC);

  int reported = 0;
  zip.Archive->OnProcessItemFailure = [&](TAbArchive*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int) {
    ++reported;
  };
  EXPECT_THROW(zip.ExtractToString(0), EAbZipBadCRC);
  EXPECT_EQ(reported, 0);
}

TEST(StoredCopy, ReportsEachRoundedPercentageAndAHundredForAnEmptyEntry) {
  MemoryArchive zip({testzip::Stored("empty.txt", ""), testzip::Stored("k3000.txt", kContent)});
  std::vector<int> reports;
  zip.Archive->OnStepProgress = [&](uint8_t p, bool&) { reports.push_back(p); };
  EXPECT_EQ(zip.ExtractToString(0), "");
  EXPECT_EQ(reports, std::vector<int>{100});
  reports.clear();
  EXPECT_EQ(zip.ExtractToString(1), kContent);
  // 1024 of 3000 bytes is 34.1 percent and 2048 is 68.3, which round to 34 and 68; the remaining
  // bytes bring the last report to 100.
  EXPECT_EQ(reports, (std::vector<int>{34, 68, 100}));
}

TEST(Version, TwoPointOneIsTheNewestAcceptedWhateverTheHost) {
  testzip::Entry accepted = testzip::Stored("a.txt", "ok");
  // The low byte is the version, 0x15 = 21 for 2.1, and the high byte is the host. Compared as a
  // whole, 0x0B15 is 2837 and would be refused, so only the low byte may count.
  accepted.VersionNeeded = 0x0B15;
  testzip::Entry refused = testzip::Stored("r.txt", "no");
  refused.VersionNeeded = 22;
  MemoryArchive zip({accepted, refused});
  EXPECT_EQ(zip.ExtractToString(0), "ok");
  EXPECT_THROW(zip.ExtractToString(1), EAbZipVersion);
  EXPECT_THROW(VerifyZipItem(zip.Archive.get(), zip.Item(1)), EAbZipVersion);
}

TEST(Verify, ComparesTheLocalHeaderAndChecksTheCrc) {
  testzip::Entry good = testzip::Stored("good.txt", kContent);
  testzip::Entry bad = testzip::Stored("bad.txt", "abc");
  // The altered CRC goes into the entry before the archive is built, so both headers agree on it
  // and the check gets as far as the data: a bad CRC is reported, not a bad local header.
  bad.Crc ^= 1;
  testzip::Entry deferred = testzip::Stored("dd.txt", "descriptor");
  // With the data descriptor flag the local header need not hold the final CRC, and verification
  // must not fail over that.
  deferred.Flags = 8;
  MemoryArchive zip({good, bad, deferred});
  EXPECT_NO_THROW(VerifyZipItem(zip.Archive.get(), zip.Item(0)));
  EXPECT_THROW(VerifyZipItem(zip.Archive.get(), zip.Item(1)), EAbZipBadCRC);
  EXPECT_NO_THROW(VerifyZipItem(zip.Archive.get(), zip.Item(2)));

  // The local header of the first entry now disagrees about its CRC.
  zip.Stream.Memory()[14] ^= 0xFF;
  // The first local header starts at offset 0 and its CRC field at 14. The directory was read when
  // the archive was loaded, so only the local side has changed.
  EXPECT_THROW(VerifyZipItem(zip.Archive.get(), zip.Item(0)), EAbZipInvalidLFH);
  // Names are compared too.
  zip.Stream.Memory()[14] ^= 0xFF;
  // The CRC byte was flipped back first, so the name is the only difference left. It starts at
  // offset 30, after the fixed part of the header; 'g' against 'G' shows that case counts.
  zip.Stream.Memory()[30] = 'G';
  EXPECT_THROW(VerifyZipItem(zip.Archive.get(), zip.Item(0)), EAbZipInvalidLFH);
}

#ifdef ORVADE_HAVE_ZLIB
TEST(InflateRoad, AnAbortAskedDuringInflatingEndsTheEntry) {
  std::string noisy;
  uint32_t state = 1;
  // The top byte of a linear congruential sequence hardly compresses, so the deflated data stays
  // about as long as the 60000 bytes. The unsigned state wraps around by definition, and the same
  // bytes come out on each run.
  for (int i = 0; i < 60000; ++i) noisy += static_cast<char>((state = state * 1103515245 + 12345) >> 24);
  MemoryArchive zip({testzip::Deflated("noisy.bin", noisy)});
  // A full extraction without a handler comes first, so the exception below can be put down to the
  // abort and not to bad data.
  EXPECT_EQ(zip.ExtractToString(0), noisy);
  zip.Archive->OnArchiveItemProgress = [](TAbArchive*, TAbArchiveItem*, uint8_t, bool& abort) { abort = true; };
  zip.Archive->SetItemInWork(zip.Item(0));
  EXPECT_THROW(zip.ExtractToString(0), EAbUserAbort);
}
#endif

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void ClearEnvironment(const char* name) {
#ifdef _WIN32
  // On Windows an empty value removes the variable.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

std::tm LocalTimeOf(std::time_t seconds) {
  std::tm when{};
#ifdef _WIN32
  // The arguments run the other way round from localtime_r: the result comes first.
  localtime_s(&when, &seconds);
#else
  localtime_r(&seconds, &when);
#endif
  return when;
}

// Extraction to files, with TMPDIR pointing at a private folder.
class ToFile : public testing::Test {
protected:
  // The folders are made before any variable points at them. Each old value is copied into saved_
  // before it is overwritten, with nullopt for a variable that was not set.
  void SetUp() override {
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "out");
    for (const char* name : kTempVariables) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      SetEnvironment(name, root_ / "tmp");
    }
  }
  // Runs after the test body even when an assertion failed, and before root_ is destroyed with the
  // fixture.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        SetEnvironment(name, *value);
      else
        ClearEnvironment(name);
    }
  }
  std::string Out() const { return root_ / "out"; }
  bool TempIsEmpty() const { return fs::is_empty(root_ / "tmp"); }

  // The variables that name the system's temporary folder.
#ifdef _WIN32
  static constexpr const char* kTempVariables[] = {"TMP", "TEMP", "TMPDIR"};
#else
  static constexpr const char* kTempVariables[] = {"TMPDIR"};
#endif
  testcommon::TempFolder root_{"tofile", testcommon::TempFolder::Separators::Host};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(ToFile, WritesThroughATemporaryFileAndSetsTheDate) {
  testzip::Entry entry = testzip::Stored("sub/file.txt", kContent);
  MemoryArchive zip({entry});
  zip.Archive->SetBaseDirectory(Out());
  // The folder "sub" does not exist yet: one option keeps it in the output path, the other has it
  // created.
  zip.Archive->SetExtractOptions(eoCreateDirs | eoRestorePath);
  std::ofstream(Out() + "/sub_existing");  // unrelated file stays
  ExtractZipItem(zip.Archive.get(), zip.Item(0), "sub/file.txt");
  EXPECT_EQ(ReadFile(Out() + "/sub/file.txt"), kContent);
  struct stat info {};
  ASSERT_EQ(stat((Out() + "/sub/file.txt").c_str(), &info), 0);
  const std::tm when = LocalTimeOf(info.st_mtime);
  EXPECT_EQ(when.tm_year + 1900, 2001);
  EXPECT_EQ(when.tm_mon + 1, 2);
  EXPECT_EQ(when.tm_mday, 3);
  EXPECT_EQ(when.tm_hour, 4);
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(ToFile, AWrongPasswordLeavesTheInstalledFileAsItWas) {
  // Both entries are named e.txt and aim at the same installed file, so the stored and the legacy
  // road are each shown to leave it alone. No handler is set, so the wrong password is final.
  MemoryArchive zip({EncryptedEntry("stored"), EncryptedEntry("shrink")});
  zip.Archive->SetBaseDirectory(Out());
  zip.Archive->SetPassword("wrong");
  std::ofstream(Out() + "/e.txt") << "installed";
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(ExtractZipItem(zip.Archive.get(), zip.Item(i), "e.txt"), EAbZipInvalidPassword);
    EXPECT_EQ(ReadFile(Out() + "/e.txt"), "installed");
    EXPECT_TRUE(TempIsEmpty());
  }
}

TEST_F(ToFile, AnAbortAtTheFirstReportRemovesTheTemporaryFileAndInvalidatesTheArchive) {
  MemoryArchive zip({testzip::Stored("k3000.txt", kContent)});
  zip.Archive->SetBaseDirectory(Out());
  std::vector<int> reports;
  zip.Archive->OnStepProgress = [&](uint8_t p, bool& abort) {
    reports.push_back(p);
    abort = reports.size() == 1;  // asked once; the closing report does not undo it
  };
  EXPECT_THROW(ExtractZipItem(zip.Archive.get(), zip.Item(0), "k3000.txt"), EAbUserAbort);
  // The 68 is missing because copying stops after the first report, while the closing 100 still
  // arrives. That second call sets abort back to false, and the exception is raised all the same.
  EXPECT_EQ(reports, (std::vector<int>{34, 100}));
  EXPECT_EQ(zip.Archive->State(), arsInvalid);
  EXPECT_FALSE(fs::exists(Out() + "/k3000.txt"));
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(ToFile, AFolderEntryGivesTheMovingErrorAfterMakingTheFolder) {
  MemoryArchive zip({testzip::Stored("folder/", "")});
  zip.Archive->SetBaseDirectory(Out());
  zip.Archive->SetExtractOptions(eoCreateDirs | eoRestorePath);
  try {
    ExtractZipItem(zip.Archive.get(), zip.Item(0), "folder/");
    ADD_FAILURE() << "no error";
  } catch (const EAbException& e) {
    // The name ends in a slash, so creating the output path already makes the folder. Moving the
    // empty temporary file onto that name then fails, which is reported with code 0 and a message.
    EXPECT_EQ(e.ErrorCode, 0);
    EXPECT_EQ(e.Message.rfind("Error Moving File ", 0), 0u) << e.Message;
  }
  EXPECT_TRUE(fs::is_directory(Out() + "/folder"));
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(ToFile, AMissingFolderWithoutCreateDirsFailsBeforeAnyTemporaryFile) {
  MemoryArchive zip({testzip::Stored("deep/x.txt", "x")});
  zip.Archive->SetBaseDirectory(Out());
  // Without eoCreateDirs the missing folder "deep" is an error and is not created.
  zip.Archive->SetExtractOptions(eoRestorePath);
  EXPECT_THROW(ExtractZipItem(zip.Archive.get(), zip.Item(0), "deep/x.txt"), EAbNoSuchDirectory);
  EXPECT_TRUE(TempIsEmpty());
}

}  // namespace
