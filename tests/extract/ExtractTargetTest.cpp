// POSIX: what extracting an entry to a file leaves at the target name, whether
// the name was free, held by a file or by a link planted there.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "tests/common/ZipWriter.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Assertions.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

namespace {

using testcommon::ThrowsWithMessage;

// TMPDIR pointed at a folder of the test for its lifetime.
class TempFolderSetting {
public:
  explicit TempFolderSetting(const std::string& folder) {
    // The value is copied at once, since the setenv below may invalidate the pointer that getenv
    // returned. If TMPDIR was not set, saved_ stays empty.
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  // A variable that was missing before is removed again, not set to "", so later tests see the
  // same environment as earlier ones.
  ~TempFolderSetting() {
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TempFolderSetting(const TempFolderSetting&) = delete;
  TempFolderSetting& operator=(const TempFolderSetting&) = delete;

private:
  std::optional<std::string> saved_;
};

}  // namespace

TEST(ExtractTarget, ContentTimeAndModeLandOnTheTargetButNeverThroughALink) {
  enum Before { Free, ShorterFile, LongerFile, LinkToOutside };
  struct Case {
    Before What;
    const char* Label;
  };
  const Case cases[] = {
      {Free, "free name"}, {ShorterFile, "shorter file"}, {LongerFile, "longer file"}, {LinkToOutside, "planted link"}};
  const std::string content = "entry content\n";
  for (const Case& c : cases) {
    testcommon::TempFolder scratch;
    ForceFolderChain(scratch / "out");
    ForceFolderChain(scratch / "tmp");
    // Declared after scratch and so destroyed before it: TMPDIR has its old value back by the time
    // the folder it named is given up.
    TempFolderSetting temp(scratch / "tmp");
    const std::string target = scratch / "out/file.txt";
    const std::string outside = scratch / "outside.txt";
    switch (c.What) {
      case Free: break;
      case ShorterFile: std::ofstream(target) << "old"; break;
      // The entry content is 14 bytes, so overwriting these 10000 without truncating would leave a
      // tail of 'o' that the content check catches.
      case LongerFile: std::ofstream(target) << std::string(10000, 'o'); break;
      case LinkToOutside:
        std::ofstream(outside) << "outside";
        ASSERT_EQ(symlink(outside.c_str(), target.c_str()), 0);
        break;
    }
    if (c.What != Free) {
      // chmod follows links, so in the link case it is outside.txt that gets 0600, the mode
      // checked again at the end. The free name has no file, and chmod would fail there.
      ASSERT_EQ(chmod(target.c_str(), 0600), 0) << c.Label;
    }

    testzip::Entry entry = testzip::Stored("file.txt", content);
    // The upper 16 bits of the external attributes hold the Unix mode: 0100000 marks a regular
    // file and 0750 is the permissions, giving 0x81E80000. 0750 differs from the 0600 set above,
    // so a mode carried over from the old file would show.
    entry.ExternalAttributes = 0100750u << 16;
    const std::string bytes = testzip::Build({entry});
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing left the position at the end; the archive is loaded from the start.
    stream.SetPosition(0);
    TAbZipArchive archive(&stream, "memory.zip");
    archive.Load();
    archive.SetBaseDirectory(scratch / "out");
    ExtractZipItem(&archive, archive.ItemAt(0), "file.txt");

    EXPECT_EQ(ReadFile(target), content) << c.Label;
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0) << c.Label;
    std::tm when{};
    localtime_r(&info.st_mtime, &when);
    EXPECT_EQ(when.tm_year + 1900, 2001) << c.Label;
    EXPECT_EQ(when.tm_mon + 1, 2) << c.Label;
    EXPECT_EQ(when.tm_mday, 3) << c.Label;
    EXPECT_EQ(when.tm_hour, 4) << c.Label;
    // A link standing at the name is replaced, never written through: the
    // file it led to keeps its content, date and mode.
    struct stat own {};
    // stat above follows a link and would describe outside.txt just as readily. Only lstat tells
    // whether the name itself is now a regular file.
    ASSERT_EQ(lstat(target.c_str(), &own), 0);
    EXPECT_TRUE(S_ISREG(own.st_mode)) << c.Label;
    EXPECT_EQ(info.st_mode & 07777, 0750u) << c.Label;
    if (c.What == LinkToOutside) {
      EXPECT_EQ(ReadFile(outside), "outside");
      struct stat led {};
      ASSERT_EQ(stat(outside.c_str(), &led), 0);
      EXPECT_EQ(led.st_mode & 07777, 0600u);
      std::tm outsideWhen{};
      localtime_r(&led.st_mtime, &outsideWhen);
      // outside.txt was created moments ago, so the year 2001 could only have come from the
      // entry's date being set through the link.
      EXPECT_NE(outsideWhen.tm_year + 1900, 2001);
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp")) << c.Label;
  }
}

TEST(ExtractTarget, ATargetThatCannotBeReplacedFailsTheEntryAndStays) {
  testcommon::TempFolder scratch;
  ForceFolderChain(scratch / "out/file.txt");  // a non-empty folder holds the file's name
  // The file inside matters: a folder with content cannot be replaced by moving a file onto its
  // name, so the last step of the extraction has to fail.
  std::ofstream(scratch / "out/file.txt/kept") << "kept";
  ForceFolderChain(scratch / "tmp");
  TempFolderSetting temp(scratch / "tmp");

  const std::string bytes = testzip::Build({testzip::Stored("file.txt", "entry content\n")});
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  TAbZipArchive archive(&stream, "memory.zip");
  archive.Load();
  archive.SetBaseDirectory(scratch / "out");
  try {
    ExtractZipItem(&archive, archive.ItemAt(0), "file.txt");
    // ADD_FAILURE records the failure without throwing, so the handler below does not swallow it.
    ADD_FAILURE() << "the entry counted as extracted";
  } catch (const EAbException& error) {
    EXPECT_EQ(error.ErrorCode, 0);
    // rfind with position 0 can match only at the very start, which makes this a prefix test. The
    // source name in the middle of the message is left open, as the test does not know it.
    EXPECT_EQ(std::string(error.what()).rfind("Error Moving File ", 0), 0u) << error.what();
    EXPECT_NE(std::string(error.what()).find(" to " + scratch / "out/file.txt"), std::string::npos) << error.what();
  }
  EXPECT_EQ(ReadFile(scratch / "out/file.txt/kept"), "kept");
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
}

TEST(ExtractTarget, ALinkAmongTheOutputFoldersFailsTheEntryBeforeAnythingIsWritten) {
  testcommon::TempFolder scratch;
  ForceFolderChain(scratch / "out/real");
  ForceFolderChain(scratch / "outside");
  ForceFolderChain(scratch / "tmp");
  // The link leads to a folder that exists, so creating "new" by plain path would succeed and land
  // in outside.
  ASSERT_EQ(symlink((scratch / "outside").c_str(), (scratch / "out/real/link").c_str()), 0);
  TempFolderSetting temp(scratch / "tmp");

  const std::string bytes = testzip::Build({testzip::Stored("real/link/new/file.txt", "x")});
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  TAbZipArchive archive(&stream, "memory.zip");
  archive.Load();
  archive.SetBaseDirectory(scratch / "out");
  // With both options on, the missing folder "new" would be created, which is the write that has
  // to be prevented.
  archive.SetExtractOptions(static_cast<TAbExtractOptions>(eoCreateDirs | eoRestorePath));
  // The message names the link itself, out/real/link, and not the full output path of the entry.
  EXPECT_TRUE(ThrowsWithMessage<EAbException>(
      [&] { ExtractZipItem(&archive, archive.ItemAt(0), "real/link/new/file.txt"); },
      "Cannot extract file - the output path goes through a link: " + scratch / "out/real/link"))
      << "the entry counted as extracted";
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "outside"));  // not even the folder "new"
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
}

#endif  // _WIN32
