// Inflate options, the log writer and the inflate error texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "inflate/AbDfBase.h"
#include "tests/common/Assertions.h"
#include "tests/common/TempFolder.h"
#include "tests/inflate/InflateTestSupport.h"

using namespace inflatetest;
using testcommon::ThrowsWithMessage;

namespace {

// These values are the baseline for the tuning tests: the letter 'n' goes with untouched settings,
// so a setter given a value equal to its default must leave it alone.
TEST(DeflateHelper, Defaults) {
  TAbDeflateHelper h;
  EXPECT_EQ(h.OptionBits(), 0x0Fu);
  EXPECT_EQ(h.PasswordCheck(), 0xFFFFFFFFu);
  EXPECT_EQ(h.SourceSize, 0);
  EXPECT_EQ(h.LevelLetter(), 'n');
  EXPECT_EQ(h.SufficientMatchLength(), 8);
  EXPECT_EQ(h.HashChainLimit(), 32);
  EXPECT_EQ(h.LazyMatchLimit(), 16);
  EXPECT_EQ(h.PartialLimit, 0);
  EXPECT_EQ(h.HistorySize, 32768);
  EXPECT_FALSE(h.ProgressHandler());
}

// A changed setting turns the level letter to '?', so each setter gets a fresh helper and an
// earlier change cannot hide what a later call does.
TEST(DeflateHelper, TuningSetters) {
  TAbDeflateHelper h;
  h.SetHashChainLimit(32);  // unchanged: nothing happens
  EXPECT_EQ(h.LevelLetter(), 'n');
  // Small limits are raised to 4 (here 2, below 0 and 3), but -1 is kept as it is, so the lower
  // bound must not be applied to it.
  h.SetHashChainLimit(2);
  EXPECT_EQ(h.HashChainLimit(), 4);
  EXPECT_EQ(h.LevelLetter(), '?');
  h.SetHashChainLimit(-1);
  EXPECT_EQ(h.HashChainLimit(), -1);
  TAbDeflateHelper g;
  g.SetSufficientMatchLength(0);
  EXPECT_EQ(g.SufficientMatchLength(), 4);
  TAbDeflateHelper f;
  f.SetOptionBits(0x0F);
  EXPECT_EQ(f.LevelLetter(), 'n');
  // 0x1F differs from the default 0x0F in the single bit 0x10, which is enough to lose the 'n'.
  f.SetOptionBits(0x1F);
  EXPECT_EQ(f.LevelLetter(), '?');
  TAbDeflateHelper e;
  e.SetLazyMatchLimit(3);
  EXPECT_EQ(e.LazyMatchLimit(), 4);
}

TEST(DeflateHelper, AssignCopiesSettingsButNotResults) {
  TAbDeflateHelper from;
  from.SetPasswordText("secret");
  from.LogFileName = "inflate.log";
  from.PartialLimit = 512;
  from.SourceSize = -1;
  from.SetOptionBits(0x30);
  from.SetPasswordCheck(0x12345678);
  from.CompressedCount = 11;
  from.UncompressedCount = 22;
  TAbDeflateHelper to;
  // The target's counts differ from the source's 11 and 22 and from zero, so both a copy and a
  // reset by Assign would show.
  to.CompressedCount = 1;
  to.UncompressedCount = 2;
  to.Assign(from);
  EXPECT_EQ(to.PasswordText(), "secret");
  EXPECT_EQ(to.LogFileName, "inflate.log");
  EXPECT_EQ(to.PartialLimit, 512);
  EXPECT_EQ(to.SourceSize, -1);
  EXPECT_EQ(to.OptionBits(), 0x30u);
  EXPECT_EQ(to.PasswordCheck(), 0x12345678u);
  EXPECT_EQ(to.LevelLetter(), '?');
  EXPECT_EQ(to.CompressedCount, 1);
  EXPECT_EQ(to.UncompressedCount, 2);
}

// A log file in a private folder of the test's own.
class TempLog : public ::testing::Test {
protected:
  // Must stay declared before path_, which is built from it: members are initialised in
  // declaration order.
  testcommon::TempFolder folder_{"inflate-log"};
  std::string path_ = folder_ / "inflate.log";
};

TEST_F(TempLog, LoggerBuffers4KiBAndFlushesTheRestOnDestruction) {
  const Bytes data = MakeText(5000, 1);
  {
    TAbLogger log(path_);
    EXPECT_EQ(log.Write(data.data(), 5000), 5000);
    // One full buffer of 4096 bytes has reached the file; the other 904 wait in memory until the
    // logger is destroyed at the end of this scope.
    EXPECT_EQ(std::filesystem::file_size(path_), 4096u);
    // A seek by 0 from the current position only asks where the log stands, and the answer counts
    // the buffered bytes too: 5000, not 4096.
    EXPECT_EQ(log.Seek(0, soFromCurrent), 5000);
  }
  EXPECT_TRUE(ReadFileBytes(path_) == data);
}

TEST_F(TempLog, LoggerLinesEndWithCrLfAndItRefusesReadsAndSeeks) {
  {
    TAbLogger log(path_);
    log.WriteLogLine("first");
    // An empty line still writes its CR LF, hence the two pairs in the expected text.
    log.WriteLogLine("");
    uint8_t b;
    EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([&] { log.Read(&b, 1); },
                                                    "TAbLogger.Read: loggers are write-only, no reading allowed"));
    EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([&] { log.Seek(1, soFromBeginning); },
                                                    "TAbLogger.Seek: loggers are write-only, no seeking allowed"));
  }
  const Bytes text = ReadFileBytes(path_);
  EXPECT_EQ(std::string(text.begin(), text.end()), "first\r\n\r\n");
  EXPECT_TRUE(ThrowsWithMessage<EAssertionFailed>([] { TAbLogger none(""); },
                                                  "TAbLogger.Create: a filename must be provided for the logger"));
  // Here a name is given but its folder does not exist, so the failure is a file creation error
  // instead of the assertion for an empty name.
  EXPECT_THROW(TAbLogger("/nonexistent-folder/x/inflate.log"), EFCreateError);
}

TEST_F(TempLog, InflateWritesItsLogLinesAndTheInternalError) {
  TAbDeflateHelper h;
  h.LogFileName = path_;
  RunInflate(RawDeflate(MakeText(1000, 2), 6), h);
  Bytes text = ReadFileBytes(path_);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "INFLATING STREAM...\r\nNeed to recompile the app with UseLogging turned on\r\n");

  // Bits are read from the lowest up: 0x07 gives 1 for the final block, then 11, which is type 3.
  // The expected text holds the opening lines once, so the second run starts the log afresh
  // instead of appending, and the log is complete even though the call throws.
  EXPECT_THROW(RunInflate(Bytes{0x07, 0x00}, h), EAbInflateError);  // block type 3
  text = ReadFileBytes(path_);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "INFLATING STREAM...\r\nNeed to recompile the app with UseLogging turned on\r\n"
            "Internal exception raised: starting new block, but invalid block type [Inflate]\r\n");
}

TEST(InflateErrors, MessagesOfTheInflateErrors) {
  const EAbInternalInflateError internal("decoded an invalid length symbol: greater than 285 [DecodeData]");
  // The caller's error wraps the internal text in parentheses, while the log records that text
  // bare.
  EXPECT_EQ(EAbInflateError(internal).Message,
            "Quillora inflate error, possibly a corrupted compressed stream. (Internal cause: "
            "decoded an invalid length symbol: greater than 285 [DecodeData])");
  EXPECT_EQ(EAbInflatePasswordError().Message, "Inflate: stream is encrypted but passphrase is wrong");
  EXPECT_EQ(EAbAbortProgress().Message, "Process aborted by user");
  EXPECT_EQ(EAbPartSizedInflate().Message, "");
}

}  // namespace
