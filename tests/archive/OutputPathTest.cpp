// The rule that turns a stored name into an output path under the base folder,
// and the base folder setter.
#include <gtest/gtest.h>

#include <filesystem>

#include "ArchiveTestSupport.h"
#include "tests/common/Assertions.h"

namespace fs = std::filesystem;

namespace {

using testcommon::ThrowsWithMessage;

bool IsInside(const fs::path& base, const fs::path& path) {
  const fs::path canonicalBase = fs::weakly_canonical(base);
  const fs::path resolved = fs::weakly_canonical(path);
  auto mismatch = std::mismatch(canonicalBase.begin(), canonicalBase.end(), resolved.begin(), resolved.end());
  // The base folder itself (an empty name) is inside too.
  return mismatch.first == canonicalBase.end();
}

// The names directly in a folder. Anything written beside the base folder
// shows at this level. Deeper levels are not walked: a folder made from a name
// with a ':' (Wine creates it) reads as a drive to std::filesystem, and
// walking it would go round the same folder or to another drive.
std::vector<std::string> TopLevelNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(OutputPath, HostileNamesNeverLeaveTheBaseFolder) {
  const std::string hostile[] = {"../x",
                                 "a/../../x",
                                 "/abs",
                                 "//abs/x",
                                 "C:\\x",
                                 "C:x",
                                 "a\\..\\..\\x",
                                 "..",
                                 "a/..",
                                 "./../x",
                                 "a/./../../x",
                                 "..\\..\\..\\Temp\\evil.txt",
                                 "x/../../../../../../etc/passwd",
                                 std::string("a\0/../../x", 10),
                                 std::string("\0../x", 5),
                                 std::string("ok.txt\0../../y", 14),
                                 "../",
                                 "dir/../",
                                 "...",
                                 "a/.../b"};
  TempFolder sandbox{"archive", HostSeparators};
  fs::create_directory(sandbox / "base");
  const std::string base = sandbox / "base";
  for (TAbExtractOptions options :
       {TAbExtractOptions(eoCreateDirs | eoRestorePath), TAbExtractOptions(eoCreateDirs), TAbExtractOptions(0)}) {
    for (const std::string& stored : hostile) {
      SCOPED_TRACE(stored + " options " + std::to_string(options));
      std::string name = stored;
      bool accepted = false;
      try {
        accepted = TAbArchive::OutputPathFor(base, name, options, {});
      } catch (const EAbNoSuchDirectory&) {
        continue;  // a missing folder without eoCreateDirs: nothing written
      }
      if (!accepted) {
        EXPECT_EQ(name, stored);
        continue;
      }
      EXPECT_EQ(name.find('\0'), std::string::npos);
      EXPECT_TRUE(IsInside(base, name)) << name;
    }
  }
  // Nothing was created beside the base folder.
  for (const std::string& entry : TopLevelNames(sandbox.Path())) EXPECT_EQ(entry.rfind("base", 0), 0u) << entry;
}

TEST(OutputPath, EmptyBaseRefusesRootedNamesAndColons) {
  for (const std::string stored : {"/abs", "C:x", "a:b", "../x"}) {
    std::string name = stored;
    EXPECT_FALSE(TAbArchive::OutputPathFor("", name, 0, {})) << stored;
    EXPECT_EQ(name, stored);
  }
  std::string plain = "plain-name-that-does-not-exist.txt";
  EXPECT_TRUE(TAbArchive::OutputPathFor("", plain, 0, {}));
  EXPECT_EQ(plain, "plain-name-that-does-not-exist.txt");
}

TEST(OutputPath, FoldersAreRestoredAndCreatedOnRequest) {
  TempFolder dir{"archive", HostSeparators};
  struct Case {
    std::string base;
    TAbExtractOptions options;
    std::string expected;
  };
  const Case cases[] = {
      {dir.Path(), eoCreateDirs | eoRestorePath, dir / "docs/a.txt"},
      {dir.Path() + AbPathDelim, eoCreateDirs | eoRestorePath, dir / "docs/a.txt"},
      {dir.Path(), eoCreateDirs, dir / "a.txt"},
      {dir.Path(), 0, dir / "a.txt"},
  };
  for (const Case& c : cases) {
    std::string name = "docs/a.txt";
    ASSERT_TRUE(TAbArchive::OutputPathFor(c.base, name, c.options, {}));
    EXPECT_EQ(name, c.expected);
  }
  EXPECT_TRUE(fs::is_directory(dir / "docs"));

  // Without eoCreateDirs a missing folder is an error.
  std::string missing = "other/b.txt";
  EXPECT_TRUE(ThrowsWithMessage<EAbNoSuchDirectory>(
      [&] { TAbArchive::OutputPathFor(dir.Path(), missing, eoRestorePath, {}); }, "Directory does not exist",
      [&](const EAbNoSuchDirectory& e) { EXPECT_EQ(e.ErrorCode, 19); }));
  // A folder entry creates its own folder and keeps the trailing separator.
  std::string folder = "made/sub/";
  ASSERT_TRUE(TAbArchive::OutputPathFor(dir.Path(), folder, eoRestorePath | eoCreateDirs, {}));
  EXPECT_EQ(folder, dir / "made/sub/");
  EXPECT_TRUE(fs::is_directory(dir / "made/sub"));
}

TEST(OutputPath, ExistingFilesAskBeforeTheyAreOverwritten) {
  TempFolder dir{"archive", HostSeparators};
  WriteFile(dir / "a.txt", std::string("old"));
  fs::create_directory(dir / "elsewhere");
  struct Case {
    const char* what;
    bool setHandler;
    bool answer;
    std::string renameTo;
    bool result;
    std::string path;
  };
  const Case cases[] = {
      {"no handler: overwrite", false, true, "", true, dir / "a.txt"},
      {"handler says no", true, false, "", false, "a.txt"},
      {"handler redirects", true, true, dir / "elsewhere/a.txt", true, dir / "elsewhere/a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int asked = 0;
    TAbConfirmOverwriteEvent handler;
    if (c.setHandler) {
      handler = [&](std::string& name, bool& confirm) {
        ++asked;
        EXPECT_EQ(name, dir / "a.txt");
        EXPECT_TRUE(confirm);  // preset to the default
        confirm = c.answer;
        if (!c.renameTo.empty()) name = c.renameTo;
      };
    }
    std::string name = "a.txt";
    EXPECT_EQ(TAbArchive::OutputPathFor(dir.Path(), name, 0, handler), c.result);
    EXPECT_EQ(name, c.path);
    EXPECT_EQ(asked, c.setHandler ? 1 : 0);
  }
  // A file that does not exist yet is not asked about.
  int asked = 0;
  std::string fresh = "fresh.txt";
  TAbArchive::OutputPathFor(dir.Path(), fresh, 0, [&](std::string&, bool&) { ++asked; });
  EXPECT_EQ(asked, 0);
}

TEST(OutputPath, BaseDirectoryDropsOneTrailingSeparator) {
  TempFolder dir{"archive", HostSeparators};
  WriteFile(dir / "a.zip", testzip::Build({Stored("x", "y")}));
  auto archive = LoadZip(dir / "a.zip");
  const std::string root(1, AbPathDelim);
  archive->SetBaseDirectory(root);
  EXPECT_EQ(archive->BaseDirectory(), root);
  archive->SetBaseDirectory(dir.Path() + AbPathDelim);
  EXPECT_EQ(archive->BaseDirectory(), dir.Path());
  EXPECT_THROW(archive->SetBaseDirectory(dir / "missing"), EAbNoSuchDirectory);
  EXPECT_EQ(archive->BaseDirectory(), dir.Path());
  archive->SetBaseDirectory("");
  EXPECT_EQ(archive->BaseDirectory(), "");
}
