// POSIX: what the file copy does with whatever stands at the target's name
// (links, pipes, folders, read-only files, files of other users), and the
// search for links among the folders of an output path.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/FileAttributes.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

namespace {

// Serves as both user and group id. chown, setgid and setuid take plain numbers, so the test does
// not depend on an account of that number being listed on the system.
constexpr uid_t kNobody = 65534;

// Uses lstat, not stat, so a link left at the name is reported as a link and not as the file it
// points to. The checks for S_ISREG below depend on this: with stat, content written through a
// link would look like a proper replacement.
mode_t ModeOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(lstat(name.c_str(), &info), 0) << name;
  return info.st_mode;
}

// Both copies: by name, and from an open descriptor.
bool CopyBothWays(const std::string& source, const std::string& target, bool byDescriptor) {
  if (!byDescriptor) return CopyFileOver(source, target);
  // The descriptor belongs to this helper: it is opened before the copy and closed after it,
  // whatever the copy returned.
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool finished = false;
  // The callback does nothing and `finished` is not looked at; the return value alone is compared,
  // so both ways can share one table of expectations.
  const bool ok = CopyOpenFileOver(
      in, target, [](TFileHandle) {}, finished);
  close(in);
  return ok;
}

}  // namespace

// An empty result means that no link was found. Otherwise the result is the path up to and
// including the first link, so "/link/sub/sub" gives "/link" although nothing named "sub" exists
// behind it.
TEST(FirstLinkBelow, NamesTheFirstLinkedFolderBelowTheBaseOnly) {
  testcommon::TempFolder scratch;
  const std::string base = scratch / "base";
  ASSERT_TRUE(CreateDir(base));
  ASSERT_TRUE(CreateDir(scratch / "elsewhere"));
  ASSERT_TRUE(CreateDir(base + "/real"));
  ASSERT_TRUE(CreateDir(base + "/real/deeper"));
  ASSERT_EQ(symlink((scratch / "elsewhere").c_str(), (base + "/link").c_str()), 0);
  ASSERT_EQ(symlink((scratch / "elsewhere").c_str(), (base + "/real/inner").c_str()), 0);
  ASSERT_EQ(symlink((scratch / "nothing").c_str(), (base + "/dangling").c_str()), 0);
  // The base folder may itself be reached through a link: it is the caller's choice.
  ASSERT_EQ(symlink(base.c_str(), (scratch / "base-link").c_str()), 0);

  struct Case {
    std::string Base, Folder, Expected;
  };
  // The result is built from the base as the caller spelled it plus cleaned components:
  // "//real//inner" comes back as "/real/inner", a base ending in a slash gives no doubled slash,
  // and a base reached through "base-link" keeps that name. A dangling link counts as a link, so
  // the entry itself must be examined and not its target.
  const std::vector<Case> cases = {
      {base, base, ""},
      {base, base + "/real", ""},
      {base, base + "/real/deeper/missing/more", ""},
      {base, base + "//real/./deeper", ""},
      {base, base + "/link", base + "/link"},
      {base, base + "/link/sub/sub", base + "/link"},
      {base, base + "/real/inner/x", base + "/real/inner"},
      {base, base + "//real//inner", base + "/real/inner"},
      {base, base + "/dangling/x", base + "/dangling"},
      {base, base + "/missing/link", ""},  // nothing exists below a missing folder
      {scratch / "base-link", scratch / "base-link/real", ""},
      {scratch / "base-link", scratch / "base-link/link/x", scratch / "base-link/link"},
      {base + "/", base + "/link", base + "/link"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstLinkBelow(c.Base, c.Folder), c.Expected) << c.Base << " | " << c.Folder;

  // Without a base folder, a relative folder is looked at from its first component.
  const std::string saved = CurrentFolder();
  // The working folder belongs to the whole process, so it has to be restored before the test ends
  // and the scratch folder goes. The three checks in between use EXPECT because a failing ASSERT
  // would return at once and leave later tests in this folder.
  ASSERT_EQ(chdir(base.c_str()), 0);
  EXPECT_EQ(FirstLinkBelow("", "real/inner/x"), "real/inner");
  // The last component is examined too, not just the folders leading to it.
  EXPECT_EQ(FirstLinkBelow("", "link"), "link");
  EXPECT_EQ(FirstLinkBelow("", "real/deeper"), "");
  ASSERT_EQ(chdir(saved.c_str()), 0);

  EXPECT_TRUE(IsLink(base + "/dangling"));
  EXPECT_FALSE(IsLink(base + "/real"));
  EXPECT_FALSE(IsLink(base + "/missing"));
  EXPECT_FALSE(IsLink(""));
}

// Each kind of target is tried by name and from a descriptor, in a fresh scratch folder, so
// nothing a previous copy left behind can influence the next. A replaced target must end as a
// regular file with the new content; a refused folder must still be a folder.
TEST(CopyOverWhatStandsThere, LinksAndSpecialFilesAreReplacedFoldersRefused) {
  enum Kind { LinkToFile, LinkToFolder, DanglingLink, Pipe, FullFolder, EmptyFolder, ReadOnlyFile };
  struct Case {
    Kind What;
    const char* Label;
    bool Replaced;
  };
  const Case cases[] = {
      {LinkToFile, "link to a file outside", true}, {LinkToFolder, "link to a folder outside", true},
      {DanglingLink, "dangling link", true},        {Pipe, "named pipe (opening it for writing would block)", true},
      {FullFolder, "non-empty folder", false},      {EmptyFolder, "empty folder", false},
      {ReadOnlyFile, "read-only file", true},
  };
  for (bool byDescriptor : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Label) + (byDescriptor ? ", from a descriptor" : ", by name"));
      testcommon::TempFolder scratch;
      const std::string source = scratch / "source", target = scratch / "target";
      const std::string outsideFile = scratch / "outside.txt", outsideFolder = scratch / "outside";
      WriteFile(source, "new content");
      WriteFile(outsideFile, "outside");
      ASSERT_TRUE(CreateDir(outsideFolder));
      switch (c.What) {
        case LinkToFile: ASSERT_EQ(symlink(outsideFile.c_str(), target.c_str()), 0); break;
        case LinkToFolder: ASSERT_EQ(symlink(outsideFolder.c_str(), target.c_str()), 0); break;
        case DanglingLink: ASSERT_EQ(symlink((scratch / "nowhere").c_str(), target.c_str()), 0); break;
        // Nobody opens the reading end, so a copy that opened this target for plain writing would
        // hang the test instead of failing it.
        case Pipe: ASSERT_EQ(mkfifo(target.c_str(), 0644), 0); break;
        case FullFolder:
          ASSERT_TRUE(CreateDir(target));
          WriteFile(target + "/kept", "kept");
          break;
        case EmptyFolder: ASSERT_TRUE(CreateDir(target)); break;
        case ReadOnlyFile:
          WriteFile(target, "old");
          ASSERT_EQ(chmod(target.c_str(), 0444), 0);
          break;
      }

      EXPECT_EQ(CopyBothWays(source, target, byDescriptor), c.Replaced);
      if (c.Replaced) {
        EXPECT_TRUE(S_ISREG(ModeOf(target)));
        EXPECT_EQ(ReadFile(target), "new content");
      } else {
        EXPECT_TRUE(S_ISDIR(ModeOf(target)));
      }
      if (c.What == FullFolder) {
        EXPECT_EQ(ReadFile(target + "/kept"), "kept");
      }
      // Nothing written through: the outside file and folder are as they were.
      EXPECT_EQ(ReadFile(outsideFile), "outside");
      // Both files come from WriteFile, so they start with equal permission bits. A change of mode
      // that followed the link to the outside file would make them differ.
      EXPECT_EQ(ModeOf(outsideFile) & 07777, ModeOf(source) & 07777);
      // Writing through the dangling link would have created this file.
      EXPECT_FALSE(FileExists(scratch / "nowhere"));
      EXPECT_TRUE(DirectoryExists(outsideFolder));
    }
  }
}

// Permissions matter only to a user that the system holds to them: run as
// root, the checks run in a child process that has become an ordinary user.
TEST(CopyOverWhatStandsThere, ReadOnlyOwnFileReplacedOtherUsersFilesAndFoldersRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (uid " << kNobody << ")";
  testcommon::TempFolder scratch;
  const std::string mine = scratch / "mine", theirs = scratch / "theirs";
  ASSERT_TRUE(CreateDir(mine));
  ASSERT_TRUE(CreateDir(theirs));
  const std::string source = mine + "/source";
  WriteFile(source, "new content");
  WriteFile(mine + "/read-only", "old read-only");
  WriteFile(theirs + "/installed", "old installed");
  // Replacing an entry needs write permission on the folder that holds it, not on the old file.
  // Owning `mine` is therefore what lets the second user replace a file of mode 0444.
  ASSERT_EQ(chown(mine.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(source.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((mine + "/read-only").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((mine + "/read-only").c_str(), 0444), 0);
  // `theirs` stays root's, 0755: its files and the folder itself are not ours to write.
  ASSERT_EQ(chmod(theirs.c_str(), 0755), 0);
  // The second user has to pass through the scratch folder to reach either subfolder; without
  // this, copies could fail for a reason the test is not about.
  ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);

  // The order matters: a target's index selects its two bits in the child's exit status, and the
  // masks below rely on it.
  const std::vector<std::string> targets = {mine + "/read-only", theirs + "/installed", theirs + "/new"};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because a process that has given up root may no longer change its
    // group. _exit ends the child without running the TempFolder destructor, which would otherwise
    // act on the folder the parent still needs.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
    // Bit 2 * i + way is set when a copy succeeds: "installed" (i = 1) from a descriptor (way = 1)
    // would set bit 3, value 8. Six bits give at most 63, which fits an exit status and cannot be
    // mistaken for the 100 above.
    int results = 0;
    for (size_t i = 0; i < targets.size(); ++i)
      for (int way = 0; way < 2; ++way)
        if (CopyBothWays(source, targets[i], way == 1)) results |= 1 << (2 * i + static_cast<size_t>(way));
    _exit(results);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int results = WEXITSTATUS(status);
  ASSERT_NE(results, 100) << "could not become uid " << kNobody;
  // Mask 3 covers target 0, mask 12 target 1 and mask 48 target 2, so the one fully correct status
  // is 3.
  EXPECT_EQ(results & 3, 3) << "the read-only file of our own is replaced, both ways";
  EXPECT_EQ(results & 12, 0) << "another user's file is not ours to replace";
  EXPECT_EQ(results & 48, 0) << "no new file in a folder without write permission";
  EXPECT_EQ(ReadFile(mine + "/read-only"), "new content");
  EXPECT_EQ(ReadFile(theirs + "/installed"), "old installed");
  EXPECT_FALSE(FileExists(theirs + "/new"));
}

TEST(SetEntryAttributes, TheModeOfALinkFolderOrDeviceEntryIsNotApplied) {
  testcommon::TempFolder scratch;
  struct Case {
    uint32_t UnixMode;
    mode_t Expected;
  };
  const Case cases[] = {
      {0120777, 0640},  // symbolic link: its 0777 would make the file executable by all
      {0040755, 0640},  // folder
      {0020666, 0640},  // character device
      {0010644, 0640},  // pipe
      {0100755, 0755},  // regular file: applied
      {0000750, 0750},  // permission bits without a file type: applied
      {0104755, 0755},  // set-user-ID dropped
      {0102750, 0750},  // set-group-ID dropped
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = scratch / ("file" + std::to_string(i++));
    WriteFile(name, "x");
    // 0640 equals none of the permission bits in the table, so an unchanged mode can be told from
    // an applied one.
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    // The Unix mode travels in the upper 16 bits of the attributes: 0100755 is 0x81ED and is
    // passed as 0x81ED0000. The call reports 0 even where the mode is not applied.
    EXPECT_EQ(SetEntryAttributes(name, c.UnixMode << 16), 0) << std::oct << c.UnixMode;
    // The mask 07777 keeps the set-user-ID and set-group-ID bits in the comparison, so one that
    // was not dropped shows up as a failure.
    EXPECT_EQ(ModeOf(name) & 07777, c.Expected) << std::oct << c.UnixMode;
  }
}

#endif  // _WIN32
