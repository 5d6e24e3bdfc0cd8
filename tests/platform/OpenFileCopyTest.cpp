// POSIX: copying from an open descriptor, and finishing a new file (times,
// attributes) through the descriptor that wrote it.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/FileAttributes.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/TempFiles.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

namespace {

mode_t ModeOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(lstat(name.c_str(), &info), 0) << name;
  return info.st_mode & 07777;
}

// An open source file with the given content, its position moved away from 0.
int OpenSource(const std::string& name, const std::string& content, off_t position) {
  WriteFile(name, content);
  const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(lseek(fd, position, SEEK_SET), position);
  return fd;
}

}  // namespace

TEST(CopyOpenFileOver, CopiesFromTheStartAndLeavesTheSourcePositionAlone) {
  testcommon::TempFolder scratch;
  std::mt19937 generator(5);
  int round = 0;
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{3 * 1024 * 1024 + 17}}) {
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(generator());
    const off_t position = static_cast<off_t>(size / 2);
    const int source = OpenSource(scratch / "source", content, position);
    // A new name, and an existing longer file, both end up as the source.
    const std::string fresh = scratch / ("new" + std::to_string(round++));
    WriteFile(scratch / "old", std::string(5 * 1024 * 1024, 'o'));
    for (const std::string& target : {fresh, scratch / "old"}) {
      bool finished = true;
      ASSERT_TRUE(CopyOpenFileOver(
          source, target, [](TFileHandle) {}, finished))
          << size;
      EXPECT_EQ(finished, target == fresh) << size;
      EXPECT_EQ(ReadFile(target), content) << size;
      EXPECT_EQ(lseek(source, 0, SEEK_CUR), position) << size;
    }
    close(source);
  }
}

TEST(CopyOpenFileOver, FinishesOnlyANewTargetThroughItsOwnDescriptor) {
  testcommon::TempFolder scratch;
  const int source = OpenSource(scratch / "source", "data", 0);
  ino_t seen = 0;
  bool finished = false;
  auto finish = [&seen](TFileHandle target) {
    struct stat info {};
    ASSERT_EQ(fstat(static_cast<int>(target), &info), 0);
    seen = info.st_ino;
    ASSERT_EQ(write(static_cast<int>(target), "+", 1), 1);  // still open for writing
  };
  ASSERT_TRUE(CopyOpenFileOver(source, scratch / "new", finish, finished));
  EXPECT_TRUE(finished);
  struct stat info {};
  ASSERT_EQ(stat((scratch / "new").c_str(), &info), 0);
  EXPECT_EQ(seen, info.st_ino);
  EXPECT_EQ(ReadFile(scratch / "new"), "data+");

  // An existing file is left to the caller to finish.
  seen = 0;
  ASSERT_TRUE(CopyOpenFileOver(source, scratch / "new", finish, finished));
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(ReadFile(scratch / "new"), "data");

  // A link standing at the name is replaced by a new file, finished here; the
  // file it led to is not touched.
  WriteFile(scratch / "elsewhere", "old");
  ASSERT_EQ(symlink((scratch / "elsewhere").c_str(), (scratch / "link").c_str()), 0);
  ASSERT_TRUE(CopyOpenFileOver(source, scratch / "link", finish, finished));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(IsLink(scratch / "link"));
  EXPECT_EQ(ReadFile(scratch / "link"), "data+");
  EXPECT_EQ(ReadFile(scratch / "elsewhere"), "old");
  close(source);
}

TEST(CopyOpenFileOver, RefusesTheSourceItselfFoldersAndMissingFolders) {
  testcommon::TempFolder scratch;
  const int source = OpenSource(scratch / "source", "data", 2);
  ASSERT_EQ(link((scratch / "source").c_str(), (scratch / "hard").c_str()), 0);
  bool finished = true;
  for (const std::string& target : {scratch / "source", scratch / "hard", scratch / "no/target", scratch.Path()}) {
    EXPECT_FALSE(CopyOpenFileOver(
        source, target, [](TFileHandle) {}, finished))
        << target;
    EXPECT_FALSE(finished) << target;
  }
  EXPECT_EQ(ReadFile(scratch / "source"), "data");
  EXPECT_FALSE(DirectoryExists(scratch / "no"));

  const int folder = open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_FALSE(CopyOpenFileOver(
      folder, scratch / "copy", [](TFileHandle) {}, finished));
  EXPECT_FALSE(FileExists(scratch / "copy"));
  close(folder);
  close(source);
}

// The form for a source of known size: it copies that many bytes from the
// start, and it keeps every refusal of the form that looks at the source
// first (the source itself under another name, a folder, a missing folder).
TEST(CopyOpenFileOver, WithAKnownSizeCopiesThatMuchAndRefusesAsTheOtherForm) {
  testcommon::TempFolder scratch;
  const std::string content = "0123456789abcdef";
  const int source = OpenSource(scratch / "source", content, 3);
  ASSERT_EQ(link((scratch / "source").c_str(), (scratch / "hard").c_str()), 0);
  WriteFile(scratch / "old", std::string(100, 'o'));
  struct Case {
    std::string Target;
    int64_t Size;
    bool Copies;
    bool Finishes;
  };
  const Case cases[] = {
      {scratch / "new", 16, true, true},
      {scratch / "part", 10, true, true},
      {scratch / "empty", 0, true, true},
      {scratch / "old", 16, true, false},      // replaced, left to the caller to finish
      {scratch / "source", 16, false, false},  // the source itself
      {scratch / "hard", 16, false, false},    // the source under another name
      {scratch.Path(), 16, false, false},
      {scratch / "no/target", 16, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Target);
    int finishedCalls = 0;
    bool finished = !c.Finishes;
    EXPECT_EQ(CopyOpenFileOver(
                  source, c.Size, c.Target, [&](TFileHandle) { ++finishedCalls; }, finished),
              c.Copies);
    EXPECT_EQ(finished, c.Finishes);
    EXPECT_EQ(finishedCalls, c.Finishes ? 1 : 0);
    if (c.Copies) {
      EXPECT_EQ(ReadFile(c.Target), content.substr(0, static_cast<size_t>(c.Size)));
    }
    EXPECT_EQ(lseek(source, 0, SEEK_CUR), 3);
  }
  EXPECT_EQ(ReadFile(scratch / "source"), content);
  close(source);
}

TEST(OpenFileFinishing, TimesAndAttributesMatchTheByNameRoad) {
  struct Case {
    uint32_t Attributes;
    mode_t Before;
  };
  const Case cases[] = {
      {0x00, 0444},                     // FAT, writable: the owner may write again
      {0x01, 0644},                     // FAT read-only: no one may write
      {0x20 | (0100750u << 16), 0600},  // Unix mode
      {0x01 | (0100644u << 16), 0600},  // Unix mode, read-only bit set
      {0x00 | (0106755u << 16), 0600},  // set-user-ID and set-group-ID are never given
      {0x00 | (0100640u << 16), 0640},  // already right
  };
  const TLocalDateTime when{1999, 12, 31, 23, 59, 58};
  testcommon::TempFolder scratch;
  int i = 0;
  for (const Case& c : cases) {
    const std::string byName = scratch / ("name" + std::to_string(i));
    const std::string byHandle = scratch / ("handle" + std::to_string(i++));
    WriteFile(byName, "x");
    WriteFile(byHandle, "x");
    ASSERT_EQ(chmod(byName.c_str(), c.Before), 0);
    ASSERT_EQ(chmod(byHandle.c_str(), c.Before), 0);
    ASSERT_EQ(SetEntryAttributes(byName, c.Attributes), 0);
    const int fd = open(byHandle.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SetOpenFileEntryAttributes(fd, c.Attributes), 0);
    close(fd);
    EXPECT_EQ(ModeOf(byHandle), ModeOf(byName)) << c.Attributes;
    EXPECT_EQ(ModeOf(byHandle) & 06000, 0u) << c.Attributes;
  }

  const std::string timed = scratch / "timed";
  WriteFile(timed, "x");
  const int fd = open(timed.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SetOpenFileLastWriteLocal(fd, when), 0);
  close(fd);
  TLocalDateTime back;
  ASSERT_TRUE(GetFileLastWriteLocal(timed, back));
  EXPECT_EQ(back.Year, 1999);
  EXPECT_EQ(back.Month, 12);
  EXPECT_EQ(back.Day, 31);
  EXPECT_EQ(back.Hour, 23);
  EXPECT_EQ(back.Minute, 59);
  EXPECT_EQ(back.Second, 58);

  // A folder is no regular file: its mode stays.
  const int folder = open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const mode_t before = ModeOf(scratch.Path());
  EXPECT_NE(SetOpenFileEntryAttributes(folder, 0x01), 0);
  EXPECT_EQ(ModeOf(scratch.Path()), before);
  close(folder);
}

TEST(OpenUniqueTempFile, HandsBackANewEmptyFileOpenForReadingAndWriting) {
  testcommon::TempFolder scratch;
  std::string first, second;
  const intptr_t a = OpenUniqueTempFile(scratch.Path(), "VMS", first);
  const intptr_t b = OpenUniqueTempFile(scratch.Path(), "VMS", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(scratch / "VMS", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP") << name;
    EXPECT_TRUE(FileExists(name)) << name;
  }
  ASSERT_EQ(write(static_cast<int>(a), "abc", 3), 3);
  char back[3] = {};
  ASSERT_EQ(pread(static_cast<int>(a), back, 3, 0), 3);
  EXPECT_EQ(std::string(back, 3), "abc");
  EXPECT_EQ(ReadFile(first), "abc");
  EXPECT_EQ(ReadFile(second), "");
  close(static_cast<int>(a));
  close(static_cast<int>(b));

  std::string none = "unchanged";
  EXPECT_EQ(OpenUniqueTempFile(scratch / "missing", "VMS", none), -1);
  EXPECT_TRUE(none.empty());
}

#endif  // _WIN32
