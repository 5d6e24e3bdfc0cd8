// POSIX: a run of entries holds its output folder from one entry to the next.
// A folder renamed out of the base folder, removed, or swapped for a link
// (itself or a folder above it) between two entries is noticed: the later
// entries land under the base folder again, or fail as a link among the
// output folders does, and nothing reaches the place the folder went to.
#ifndef _WIN32

#include <gtest/gtest.h>
#ifdef __linux__
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "support/AbUtils.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"
#include "tests/extract/ExtractAll.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

namespace {

enum Change { Nothing, RenamedAway, Removed, SwappedForLink, ParentSwappedForLink, ReplacedByAnother };

struct ChangeCase {
  Change What;
  const char* Label;
  std::string Link;                  // the link the failing entries name, below the base folder
  std::vector<std::string> Fail;     // entries that fail on that link
  std::vector<std::string> Land;     // entries found under the base folder afterwards
  std::vector<std::string> WentOut;  // files found where the folder went (extracted before the change)
  std::vector<std::string> Asked;    // entries whose existing file was asked about (and kept)
};

// The entries: three in one folder, one in another, one back in the first.
// The change comes after the first.
const std::vector<std::string> kNames = {"p/d/a.txt", "p/d/b.txt", "p/d/c.txt", "p/e/x.txt", "p/d/z.txt"};

const std::string kStoodThere = "stood there";
const std::vector<std::string> kAllButFirst = {"p/d/b.txt", "p/d/c.txt", "p/e/x.txt", "p/d/z.txt"};

const ChangeCase kChanges[] = {
    {Nothing, "nothing changes", "", {}, kNames, {}, {}},
    {RenamedAway, "p/d renamed out of the base folder", "", {}, kAllButFirst, {"d/a.txt"}, {}},
    {Removed, "p/d removed", "", {}, kAllButFirst, {}, {}},
    {SwappedForLink,
     "p/d swapped for a link to where it went",
     "/p/d",
     {"p/d/b.txt", "p/d/c.txt", "p/d/z.txt"},
     {"p/e/x.txt"},
     {"d/a.txt"},
     {}},
    {ParentSwappedForLink, "p swapped for a link to where it went", "/p", kAllButFirst, {}, {"p/d/a.txt"}, {}},
    // The file standing in the new folder is asked about (and kept), though
    // the held folder had no such file.
    {ReplacedByAnother,
     "p/d replaced by another folder with a file at the next name",
     "",
     {},
     kAllButFirst,
     {"d/a.txt"},
     {"p/d/b.txt"}},
};

void MakeChange(Change What, const std::string& Base, const std::string& Outside) {
  switch (What) {
    case Nothing: break;
    case RenamedAway: ASSERT_EQ(std::rename((Base + "/p/d").c_str(), (Outside + "/d").c_str()), 0); break;
    case Removed: testcommon::RemoveTree(Base + "/p/d"); break;
    case SwappedForLink:
      ASSERT_EQ(std::rename((Base + "/p/d").c_str(), (Outside + "/d").c_str()), 0);
      ASSERT_EQ(symlink((Outside + "/d").c_str(), (Base + "/p/d").c_str()), 0);
      break;
    case ParentSwappedForLink:
      ASSERT_EQ(std::rename((Base + "/p").c_str(), (Outside + "/p").c_str()), 0);
      ASSERT_EQ(symlink((Outside + "/p").c_str(), (Base + "/p").c_str()), 0);
      break;
    case ReplacedByAnother:
      ASSERT_EQ(std::rename((Base + "/p/d").c_str(), (Outside + "/d").c_str()), 0);
      ASSERT_TRUE(CreateDir(Base + "/p/d"));
      WriteFile(Base + "/p/d/b.txt", kStoodThere);
      break;
  }
}

std::string ContentOf(const std::string& Name) { return "content of " + Name + std::string(Name.size() * 300, '.'); }

std::string BuildArchive(const std::string& Folder) {
  std::vector<testzip::Entry> entries;
  for (const std::string& name : kNames) entries.push_back(testzip::Stored(name, ContentOf(name)));
  const std::string path = Folder + "/held.zip";
  WriteFile(path, testzip::Build(entries));
  return path;
}

// Every regular file below `Folder` (links not followed), as paths below it.
std::vector<std::string> FilesBelow(const std::string& Folder) {
  std::vector<std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(Folder))
    if (item.is_regular_file() && !item.is_symlink()) files.push_back(item.path().string().substr(Folder.size() + 1));
  std::sort(files.begin(), files.end());
  return files;
}

// An archive of kNames loaded for extraction into "out" of a fresh folder,
// with "outside" beside it for the folder to move to; existing files are
// asked about (and kept), and the names asked about are recorded.
struct ChangedRun {
  testcommon::TempFolder scratch;
  const std::string base = scratch / "out";
  const std::string outside = scratch / "outside";
  std::unique_ptr<TAbZipArchive> archive;
  std::vector<std::string> asked;

  ChangedRun() {
    EXPECT_TRUE(CreateDir(base));
    EXPECT_TRUE(CreateDir(outside));
    archive = std::make_unique<TAbZipArchive>(BuildArchive(scratch.Path()), fmOpenRead | fmShareDenyNone);
    archive->Load();
    archive->SetBaseDirectory(base);
    archive->SetExtractOptions(static_cast<TAbExtractOptions>(eoCreateDirs | eoRestorePath));
    archive->OnConfirmOverwrite = [this](std::string& Name, bool& Confirm) {
      asked.push_back(Name.substr(base.size() + 1));
      Confirm = false;
    };
  }

  // What landed under the base folder (the links themselves are no files
  // there), that nothing followed the folder to where it went, and what was
  // asked about.
  void ExpectOutcome(const ChangeCase& c) const {
    std::vector<std::string> sorted = c.Land;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(FilesBelow(base), sorted);
    for (const std::string& name : c.Land) {
      const bool kept = std::find(c.Asked.begin(), c.Asked.end(), name) != c.Asked.end();
      EXPECT_EQ(ReadFile(base + "/" + name), kept ? kStoodThere : ContentOf(name)) << name;
    }
    EXPECT_EQ(FilesBelow(outside), c.WentOut);
    EXPECT_EQ(asked, c.Asked);
  }

  // Moves, removes or replaces the base folder as the case says.
  void Change(const ChangeCase& c) const { MakeChange(c.What, base, outside); }
};

}  // namespace

TEST(HeldOutputFolder, AFolderThatMovesBetweenEntriesIsNoticed) {
  for (const ChangeCase& c : kChanges) {
    SCOPED_TRACE(c.Label);
    ChangedRun setup;
    TAbZipArchive& archive = *setup.archive;

    std::vector<std::string> failures;
    {
      TAbArchive::RunScope run(archive);
      for (int i = 0; i < archive.ItemCount(); ++i) {
        try {
          ExtractZipItem(&archive, archive.ItemAt(i), archive.ItemAt(i)->GetStoredName());
          failures.push_back("");
        } catch (const std::exception& e) {
          failures.push_back(e.what());
        }
        if (i == 0) setup.Change(c);
      }
    }

    const std::string link = "Cannot extract file - the output path goes through a link: " + setup.base + c.Link;
    std::vector<std::string> wanted;
    for (const std::string& name : kNames)
      wanted.push_back(std::find(c.Fail.begin(), c.Fail.end(), name) != c.Fail.end() ? link : "");
    EXPECT_EQ(failures, wanted);
    setup.ExpectOutcome(c);
  }
}

TEST(HeldOutputFolder, TheExtractionLoopHoldsTheFolderForItsRunOnly) {
  for (const ChangeCase& c : kChanges) {
    SCOPED_TRACE(c.Label);
    ChangedRun setup;
    TAbZipArchive& archive = *setup.archive;
    archive.OnExtractItem = [](TAbArchive* Sender, TAbArchiveItem* Item, const std::string& NewName) {
      ExtractZipItem(Sender, Item, NewName);
    };
    int progressEvents = 0;
    archive.OnArchiveProgress = [&](TAbArchive*, uint8_t, bool&) {
      if (progressEvents++ == 0) setup.Change(c);
    };
    std::vector<std::string> failed;
    archive.OnProcessItemFailure = [&](TAbArchive*, TAbArchiveItem* Item, TAbProcessType, TAbErrorClass, int) {
      failed.push_back(Item->GetStoredName());
    };
    EXPECT_EQ(archive.ExtractionRun(), nullptr);
    archive.ExtractMatching("*.*");
    EXPECT_EQ(archive.ExtractionRun(), nullptr);  // nothing held outlives the run

    EXPECT_EQ(failed, c.Fail);
    setup.ExpectOutcome(c);
  }
}

#if defined(__linux__) && defined(SYS_openat2)
// From here on every openat2 of this process fails with EPERM, as in sandboxes
// whose system-call filter does not know the call.
bool RefuseOpenat2() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the system refuses the link-refusing open, files are made by their
// paths as on systems without it: the entries right in the base folder too,
// whose folder is held without that call.
TEST(HeldOutputFolderDeathTest, ExtractsWhereTheSystemRefusesTheLinkRefusingOpen) {
  testcommon::TempFolder scratch;
  const std::string base = scratch / "out";
  ASSERT_TRUE(CreateDir(base));
  const std::vector<std::string> names = {"top.txt", "p/d/a.txt", "p/d/b.txt", "second.txt"};
  std::vector<testzip::Entry> entries;
  for (const std::string& name : names) entries.push_back(testzip::Stored(name, ContentOf(name)));
  const std::string path = scratch / "refused.zip";
  WriteFile(path, testzip::Build(entries));

  EXPECT_EXIT(
      {
        if (!RefuseOpenat2()) _exit(2);
        const int failures =
            testextract::ExtractAll(path, base, static_cast<TAbExtractOptions>(eoCreateDirs | eoRestorePath));
        _exit(failures == 0 ? 0 : 10 + failures);
      },
      testing::ExitedWithCode(0), "");
  for (const std::string& name : names) {
    const std::string file = base + "/" + name;
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << name;
    EXPECT_EQ(ReadFile(file), ContentOf(name)) << name;
  }
}
#endif

#endif  // _WIN32
