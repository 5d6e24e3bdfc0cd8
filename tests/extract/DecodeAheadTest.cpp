// POSIX: the entries after the one being put in place are decoded ahead on
// other threads. Whatever an archive holds (damaged entries, an entry cut
// short at the end of the file, names twice, existing targets kept or
// replaced, entries refused, encrypted and unsupported ones among them), a
// run with the decoding ahead gives the same events, in the same order, with
// the same failure texts, and the same files (content, mode, time) as a run
// that decodes every entry itself; an abort leaves only the entries put in
// place before it and nothing else.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "platform/Process.h"
#include "support/AbExcept.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

std::string ContentOf(int index) {
  const size_t size = static_cast<size_t>(index * 211 % 3000) + (index % 9 == 4 ? 200000 : 0);
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(index)) % 23);
  return text;
}

testzip::Entry EntryOf(const std::string& name, int index) {
#ifdef ORVADE_HAVE_ZLIB
  if (index % 3 != 0) return testzip::Deflated(name, ContentOf(index));
#endif
  return testzip::Stored(name, ContentOf(index));
}

// Runs of entries in a few folders, the held folder changing now and then.
std::vector<testzip::Entry> Folders(int count) {
  std::vector<testzip::Entry> entries;
  for (int i = 0; i < count; ++i) {
    std::string name = "f";
    name.append(std::to_string(i / 12)).append("/e").append(std::to_string(i)).append(".txt");
    entries.push_back(EntryOf(name, i));
  }
  return entries;
}

struct AheadCase {
  const char* Name;
  std::function<std::vector<testzip::Entry>()> Entries;
  std::map<std::string, std::string> Existing;                    // files that stand below the base folder first
  std::function<bool(const std::string& Name)> ConfirmItem;       // null: every entry
  std::function<bool(const std::string& Path)> ConfirmOverwrite;  // null: replace every file
};

void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.Name; }

std::vector<AheadCase> Cases() {
  std::vector<AheadCase> cases;
  cases.push_back({"sound_entries", [] { return Folders(60); }, {}, nullptr, nullptr});
  cases.push_back({"damaged_entries_among_sound_ones",
                   [] {
                     auto entries = Folders(40);
                     entries[5].Crc ^= 1;           // a CRC that does not match
                     entries[6].UnpackedSize += 1;  // output shorter than declared
                     entries[7].Payload[entries[7].Payload.size() / 2] ^= 0x55;
                     entries[13].Payload.resize(entries[13].Payload.size() / 3);  // cut short, sizes kept
                     return entries;
                   },
                   {},
                   nullptr,
                   nullptr});
#ifdef ORVADE_HAVE_ZLIB
  cases.push_back({"last_entry_reads_past_the_end_of_the_file",
                   [] {
                     auto entries = Folders(20);
                     // A stored block that promises more than the file holds.
                     testzip::Entry last = testzip::Deflated("f1/last.txt", std::string(5000, 'x'));
                     last.Payload = std::string("\x00\xff\xff\x00\x00", 5) + "short";
                     entries.push_back(last);
                     return entries;
                   },
                   {},
                   nullptr,
                   nullptr});
#endif
  cases.push_back({"names_twice_and_existing_targets",
                   [] {
                     auto entries = Folders(30);
                     entries[9] = EntryOf("f0/e3.txt", 99);  // the same name again, later
                     entries[10] = EntryOf("f0/kept.txt", 98);
                     return entries;
                   },
                   {{"f0/kept.txt", "kept as it was"}, {"f0/e2.txt", "replaced"}, {"f1/e20.txt", "kept too"}},
                   nullptr,
                   [](const std::string& path) {
                     return path.find("kept.txt") == std::string::npos && path.find("e20.txt") == std::string::npos;
                   }});
  cases.push_back({"entries_refused_by_their_confirmation",
                   [] { return Folders(36); },
                   {},
                   [](const std::string& name) { return name.find('7') == std::string::npos; },
                   nullptr});
  cases.push_back({"encrypted_and_unsupported_entries_among_them",
                   [] {
                     auto entries = Folders(30);
                     testzip::Encrypt(entries[4], "secret");
                     entries[8].Method = 14;  // LZMA: no road here
                     testzip::Encrypt(entries[15], "secret");
                     return entries;
                   },
                   {},
                   nullptr,
                   nullptr});
  return cases;
}

// What a run showed and left.
struct RunSeen {
  std::vector<std::string> Events;
  std::map<std::string, std::string> Files;  // path below the base folder -> content, mode, time
  bool AheadSeen = false;                    // another reader of the archive was open meanwhile
};

// How many descriptors of this process are open on `path`.
int DescriptorsOn(const std::string& path) {
  int count = 0;
  for (const auto& item : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(item.path(), error) == fs::path(path)) ++count;
  }
  return count;
}

std::map<std::string, std::string> FilesBelow(const std::string& base) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(base)) {
    const std::string path = item.path().string();
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    std::string what = S_ISDIR(info.st_mode) ? "folder" : testcommon::ReadFile(path);
    if (!S_ISDIR(info.st_mode))
      what += " mode " + std::to_string(info.st_mode & 07777) + " time " + std::to_string(info.st_mtime);
    files[path.substr(base.size())] = what;
  }
  return files;
}

// Extracts the whole archive into `base`; `decodeAhead` false makes every
// entry decode on the calling thread (somebody follows the entries' progress).
RunSeen Extract(const std::string& archivePath, const std::string& base, const AheadCase& c, bool decodeAhead,
                int abortAfter = -1) {
  for (const auto& [name, content] : c.Existing) {
    ForceFolderChain(fs::path(base + "/" + name).parent_path().string());
    testcommon::WriteFile(base + "/" + name, content);
  }
  RunSeen run;
  TAbZipArchive archive(archivePath, fmOpenRead | fmShareDenyNone);
  archive.Load();
  archive.SetBaseDirectory(base);
  archive.SetExtractOptions(static_cast<TAbExtractOptions>(eoCreateDirs | eoRestorePath));
  archive.SetPassword("secret");
  archive.OnExtractItem = [](TAbArchive* Sender, TAbArchiveItem* Item, const std::string& NewName) {
    ExtractZipItem(Sender, Item, NewName);
  };
  if (!decodeAhead) archive.OnArchiveItemProgress = [](TAbArchive*, TAbArchiveItem*, uint8_t, bool&) {};
  archive.OnConfirmProcessItem = [&](TAbArchive*, TAbArchiveItem* item, TAbProcessType, bool& confirm) {
    confirm = !c.ConfirmItem || c.ConfirmItem(item->GetStoredName());
    run.Events.push_back("confirm " + item->GetStoredName() + (confirm ? "" : " refused"));
  };
  archive.OnConfirmOverwrite = [&](std::string& name, bool& confirm) {
    confirm = !c.ConfirmOverwrite || c.ConfirmOverwrite(name);
    run.Events.push_back("overwrite " + name.substr(base.size()) + (confirm ? "" : " refused"));
  };
  archive.OnProcessItemFailure = [&](TAbArchive* sender, TAbArchiveItem* item, TAbProcessType, TAbErrorClass errorClass,
                                     int errorCode) {
    ASSERT_NE(sender->ItemFailure(), nullptr);
    run.Events.push_back("failure " + item->GetStoredName() + ": " + std::to_string(errorClass) + " " +
                         std::to_string(errorCode) + " " + sender->ItemFailure()->Text);
  };
  archive.OnRequestImage = [&](TAbArchive*, int number, std::string&, bool& abort) {
    run.Events.push_back("volume " + std::to_string(number));
    abort = true;
  };
  int entriesDone = 0;
  archive.OnArchiveProgress = [&](TAbArchive*, uint8_t percent, bool& abort) {
    run.Events.push_back("progress " + std::to_string(percent));
    if (DescriptorsOn(archivePath) > 1) run.AheadSeen = true;
    abort = ++entriesDone == abortAfter;
  };
  try {
    archive.ExtractMatching("*.*");
  } catch (const EAbUserAbort&) {
    run.Events.push_back("aborted");
  }
  run.Files = FilesBelow(base);
  return run;
}

class DecodeAhead : public testing::TestWithParam<AheadCase> {
protected:
  void SetUp() override {
    // Below three processors nothing is decoded ahead: both runs would be one.
    if (UsableProcessors() < 3) GTEST_SKIP() << "decoding ahead needs three processors; this process has fewer";
  }
};

TEST_P(DecodeAhead, GivesTheEventsAndFilesOfARunThatDecodesEveryEntryItself) {
  const AheadCase& c = GetParam();
  testcommon::TempFolder scratch;
  testcommon::WriteFile(scratch / "a.zip", testzip::Build(c.Entries()));
  ForceFolderChain(scratch / "ahead");
  ForceFolderChain(scratch / "itself");
  const RunSeen ahead = Extract(scratch / "a.zip", scratch / "ahead", c, true);
  const RunSeen itself = Extract(scratch / "a.zip", scratch / "itself", c, false);
  EXPECT_TRUE(ahead.AheadSeen);
  EXPECT_FALSE(itself.AheadSeen);
  EXPECT_EQ(ahead.Events, itself.Events);
  EXPECT_EQ(ahead.Files, itself.Files);
}

INSTANTIATE_TEST_SUITE_P(Archives, DecodeAhead, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<AheadCase>& info) { return info.param.Name; });

TEST(DecodeAheadAbort, LeavesOnlyTheEntriesPutInPlaceBeforeIt) {
  const AheadCase c{"abort", [] { return Folders(40); }, {}, nullptr, nullptr};
  for (const int abortAfter : {1, 3, 14, 25}) {
    SCOPED_TRACE("abort after entry " + std::to_string(abortAfter));
    testcommon::TempFolder scratch;
    testcommon::WriteFile(scratch / "a.zip", testzip::Build(c.Entries()));
    ForceFolderChain(scratch / "ahead");
    ForceFolderChain(scratch / "itself");
    const RunSeen ahead = Extract(scratch / "a.zip", scratch / "ahead", c, true, abortAfter);
    const RunSeen itself = Extract(scratch / "a.zip", scratch / "itself", c, false, abortAfter);
    EXPECT_EQ(ahead.Events, itself.Events);
    EXPECT_EQ(ahead.Files, itself.Files);
    int files = 0;
    for (const auto& [path, what] : ahead.Files) files += what != "folder";
    EXPECT_EQ(files, abortAfter);
    // The decodings ahead of the abort went with the run: nothing is open on
    // the archive any more, and nothing but the placed files is in the folders.
    EXPECT_EQ(DescriptorsOn(scratch / "a.zip"), 0);
  }
}

}  // namespace

#endif  // _WIN32
