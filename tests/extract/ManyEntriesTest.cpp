// POSIX: extracting many entries of an archive file one after another, the way
// a whole package is extracted: every entry's content lands in its folder,
// existing targets are asked about and then replaced or kept, a link at a
// target's name is replaced, a link among the output folders fails its
// entries, a file in a folder's place fails its entry, and nothing is written
// outside the base folder, whether the base folder is named by its own path or
// through a link.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "support/AbUtils.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"

using testcommon::ReadFile;
using testcommon::WriteFile;

namespace {

// Content of entry `index`: sizes from nothing to past the archive reader's
// read-ahead, so that entries start, end and cross its refills anywhere.
std::string ContentOf(int index) {
  const size_t size = index % 40 == 39 ? 300000 + static_cast<size_t>(index) : static_cast<size_t>(index * 137 % 5000);
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 31 + static_cast<size_t>(index)) % 26);
  return text;
}

testzip::Entry EntryOf(const std::string& name, const std::string& content, int index) {
#ifdef ORVADE_HAVE_ZLIB
  if (index % 2 == 1) return testzip::Deflated(name, content);
#endif
  (void)index;
  return testzip::Stored(name, content);
}

struct Outcome {
  std::string Name;
  std::string Failure;  // empty when the entry was extracted
};

}  // namespace

TEST(ManyEntries, EveryEntryLandsOrFailsInDirectoryOrder) {
  for (const int variant : {0, 1, 2, 3}) {
    const bool baseThroughLink = variant % 2 == 1;
    // One run holds the output folder and the temporary file from one entry to
    // the next; entries extracted outside a run hold nothing.
    const bool inOneRun = variant >= 2;
    SCOPED_TRACE(baseThroughLink ? "base folder named through a link" : "base folder named by its path");
    SCOPED_TRACE(inOneRun ? "entries extracted in one run" : "each entry on its own");
    testcommon::TempFolder scratch;
    const std::string real = scratch / "out";
    ForceFolderChain(real + "/replaced");
    ForceFolderChain(real + "/kept");
    ForceFolderChain(scratch / "outside");
    ASSERT_EQ(symlink(real.c_str(), (scratch / "out-link").c_str()), 0);
    const std::string base = baseThroughLink ? scratch / "out-link" : real;
    WriteFile(real + "/replaced/old.txt", "old replaced");
    WriteFile(real + "/kept/old.txt", "old kept");
    WriteFile(scratch / "outside/secret.txt", "secret");
    ASSERT_EQ(symlink((scratch / "outside").c_str(), (real + "/linked").c_str()), 0);
    ASSERT_EQ(symlink((scratch / "outside/secret.txt").c_str(), (real + "/target-link.txt").c_str()), 0);
    WriteFile(real + "/afile", "a file where a folder should be");

    std::vector<testzip::Entry> entries;
    std::map<std::string, std::string> expected;  // path below the base folder -> content
    std::vector<Outcome> wanted;
    auto add = [&](const std::string& name, const std::string& content, int index, const std::string& failure) {
      entries.push_back(EntryOf(name, content, index));
      wanted.push_back({name, failure});
      if (failure.empty()) expected[name] = content;
    };
    const std::string linkFailure = "Cannot extract file - the output path goes through a link: " + base + "/linked";
    for (int i = 0; i < 160; ++i) {
      // Runs of entries in one folder, then a change of folder, deep and shallow.
      std::string name;
      if (i % 50 != 7)
        name.append("d").append(std::to_string(i / 20)).append("/s").append(std::to_string(i / 7 % 3)).append("/");
      name.append("file").append(std::to_string(i)).append(".txt");
      add(name, ContentOf(i), i, "");
      if (i == 40) add("replaced/old.txt", "new replaced", i, "");
      if (i == 41) add("kept/old.txt", "new kept", i, "");
      if (i == 80) add("linked/x.txt", "x", i, linkFailure);
      if (i == 81) add("linked/new/y.txt", "y", i, linkFailure);
      if (i == 100) add("target-link.txt", "replaces the link", i, "");
      if (i == 120) add("afile/z.txt", "z", i, "Cannot create folder");
    }
    WriteFile(scratch / "many.zip", testzip::Build(entries));

    TAbZipArchive archive(scratch / "many.zip", fmOpenRead | fmShareDenyNone);
    archive.Load();
    archive.SetBaseDirectory(base);
    archive.SetExtractOptions(static_cast<TAbExtractOptions>(eoCreateDirs | eoRestorePath));
    std::vector<std::string> asked;
    archive.OnConfirmOverwrite = [&](std::string& name, bool& confirm) {
      asked.push_back(name);
      confirm = name != base + "/kept/old.txt";
    };
    std::vector<Outcome> outcomes;
    std::optional<TAbArchive::RunScope> run;
    if (inOneRun) run.emplace(archive);
    for (int i = 0; i < archive.ItemCount(); ++i) {
      const std::string name = archive.ItemAt(i)->GetStoredName();
      try {
        ExtractZipItem(&archive, archive.ItemAt(i), name);
        outcomes.push_back({name, ""});
      } catch (const std::exception& e) {
        outcomes.push_back({name, e.what()});
      }
    }
    run.reset();

    ASSERT_EQ(outcomes.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
      EXPECT_EQ(outcomes[i].Name, wanted[i].Name) << i;
      if (wanted[i].Failure.empty() || wanted[i].Failure == linkFailure)
        EXPECT_EQ(outcomes[i].Failure, wanted[i].Failure) << wanted[i].Name;
      else
        EXPECT_EQ(outcomes[i].Failure.rfind(wanted[i].Failure, 0), 0u) << wanted[i].Name << ": " << outcomes[i].Failure;
    }
    // Only the names where a file stood before were asked about (the link
    // leads to one).
    EXPECT_EQ(asked, (std::vector<std::string>{base + "/replaced/old.txt", base + "/kept/old.txt",
                                               base + "/target-link.txt"}));

    expected["kept/old.txt"] = "old kept";
    std::map<std::string, std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(real)) {
      const std::string path = item.path().string().substr(real.size() + 1);
      if (item.is_symlink()) {
        EXPECT_EQ(path, "linked");  // the one link planted among the folders stays as it was
        continue;
      }
      if (item.is_regular_file() && path != "afile") found[path] = ReadFile(item.path().string());
    }
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [path, content] : expected) {
      const auto it = found.find(path);
      ASSERT_NE(it, found.end()) << path;
      EXPECT_TRUE(it->second == content) << path << ": " << it->second.size() << " bytes, wanted " << content.size();
    }
    struct stat info {};
    ASSERT_EQ(lstat((real + "/target-link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadFile(real + "/afile"), "a file where a folder should be");
    EXPECT_EQ(ReadFile(scratch / "outside/secret.txt"), "secret");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "outside"), {}), 1);
  }
}

#endif  // _WIN32
