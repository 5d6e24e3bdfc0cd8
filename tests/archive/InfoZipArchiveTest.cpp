// Archives made during the test by Info-ZIP's zip: archive comments, split
// sets, self-extracting stubs and names made on MS-DOS.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "ArchiveTestSupport.h"

namespace {

// GoogleTest builds a new fixture object for each test and runs SetUp first. Zip packs the three
// input files, and ContentOf gives back the bytes that an extracted entry must equal.
class InfoZipArchive : public ::testing::Test {
protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Info-ZIP zip and unzip, run through the POSIX shell, cannot run in a Windows build";
#else
    // GTEST_SKIP returns from SetUp and the test body does not run, so a machine without the tools
    // reports a skip instead of failed zip commands.
    if (!HaveProgram("zip") || !HaveProgram("unzip"))
      GTEST_SKIP() << "zip and unzip are needed (apt-get install -y zip unzip)";
#endif
    std::filesystem::create_directories(dir_ / "in/docs");
    WriteFile(dir_ / "in/one.txt", std::string("A"));
    WriteFile(dir_ / "in/docs/readme.txt", std::string(3000, 'r'));
    // The fixed seed gives the same bytes on every run. Random bytes hardly compress, so big.bin
    // still needs several 64k volumes under -9: 200000 is more than 3 * 65536 = 196608.
    std::mt19937 random(7);
    big_.resize(200000);
    for (char& c : big_) c = static_cast<char>(random());
    WriteFile(dir_ / "in/big.bin", big_);
  }

  // Runs zip in the input folder; the archive lands beside it.
  void Zip(const std::string& options, const std::string& archive) {
    std::string output;
    // Running inside the input folder keeps the stored names relative. The order of the three
    // names becomes the directory order, which tests rely on when they look up entries by index.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir_ / "in") + " && zip -q " + options + " " + ShellQuote(dir_ / archive) +
                             " one.txt docs/readme.txt big.bin",
                         &output),
              0)
        << output;
  }

  std::string ContentOf(const std::string& name) {
    if (name == "one.txt") return "A";
    if (name == "docs/readme.txt") return std::string(3000, 'r');
    // Any name other than the two above gets the content of big.bin.
    return big_;
  }

  TempFolder dir_{"archive", HostSeparators};
  std::string big_;
};

// Appends a comment after the end record and records its length there.
void AppendComment(const std::string& path, const std::string& comment) {
  Bytes bytes = ReadFileBytes(path);
  // An end record without a comment is exactly 22 bytes, so the archive must not have a comment
  // yet. The two asserts check the signature's first and last bytes before anything is changed.
  const size_t end = bytes.size() - 22;
  ASSERT_EQ(bytes[end], 'P');
  ASSERT_EQ(bytes[end + 3], 6);
  // The length is a 16-bit little-endian field at offset 20: 1000 (0x03E8) is stored as E8 03. A
  // comment may therefore have at most 65535 bytes.
  bytes[end + 20] = static_cast<uint8_t>(comment.size());
  bytes[end + 21] = static_cast<uint8_t>(comment.size() >> 8);
  bytes.insert(bytes.end(), comment.begin(), comment.end());
  WriteFile(path, bytes);
}

}  // namespace

TEST_F(InfoZipArchive, CommentsOfAnyLengthAreFound) {
  // 0 leaves the archive as zip wrote it, and 65535 is the largest length the field can hold,
  // which puts the end record as far from the file's end as it can be.
  for (size_t length : {size_t(0), size_t(1), size_t(1000), size_t(65535)}) {
    SCOPED_TRACE(length);
    const std::string name = std::to_string(length) + "-comment.zip";
    Zip("-9", name);
    std::string comment(length, '\0');
    // Lower-case letters only, so the comment cannot contain the "PK" of a record signature.
    for (size_t i = 0; i < length; ++i) comment[i] = static_cast<char>('a' + i % 26);
    AppendComment(dir_ / name, comment);
    std::string zipinfo;
    // unzip must accept the edited archive first, so that a later failure points at the reader and
    // not at AppendComment.
    ASSERT_EQ(RunCommand("unzip -tq " + ShellQuote(dir_ / name), &zipinfo), 0) << zipinfo;

    auto archive = LoadZip(dir_ / name);
    EXPECT_EQ(archive->EndRecord().CommentLength, length);
    EXPECT_EQ(archive->EndRecord().Comment(), comment);
    ASSERT_EQ(archive->ItemCount(), 3);
    EXPECT_EQ(archive->ItemAt(0)->GetStoredName(), "one.txt");
    EXPECT_EQ(archive->ItemAt(1)->GetStoredName(), "docs/readme.txt");
    EXPECT_EQ(archive->ItemAt(2)->GetStoredName(), "big.bin");
    EXPECT_EQ(archive->ItemAt(2)->GetCrc32(), testzip::Crc32(big_.data(), big_.size()));

    TFileStream file(dir_ / name, fmOpenRead | fmShareDenyNone);
    const int64_t size = file.Size();
    // The search returns the record's offset and also leaves the stream there. With a 1000-byte
    // comment both are size - 1022.
    EXPECT_EQ(TAbZipArchive::FindEndRecord(file), size - 22 - static_cast<int64_t>(length));
    EXPECT_EQ(file.Position(), size - 22 - static_cast<int64_t>(length));
  }
}

TEST_F(InfoZipArchive, SignatureInsideTheCommentIsPassedOver) {
  Zip("-9", "sig.zip");
  // A false end record in the comment whose comment length runs past the end.
  std::string comment = "xy";
  // The false record claims a comment of 0xFFFF bytes, but only the 40 'z' bytes follow it. The
  // search has to go on to the real record, whose comment length is 2 + 4 + 16 + 2 + 40 = 64.
  comment += std::string("PK\x05\x06", 4) + std::string(16, '\x01') + "\xff\xff";
  comment += std::string(40, 'z');
  AppendComment(dir_ / "sig.zip", comment);

  auto archive = LoadZip(dir_ / "sig.zip");
  EXPECT_EQ(archive->ItemCount(), 3);
  EXPECT_EQ(archive->EndRecord().CommentLength, comment.size());

  // With a plausible length, the false record is the first match from the end
  // and wins.
  Zip("-9", "plausible.zip");
  // Here the length field says 2 and exactly two bytes follow, so the false record ends at the end
  // of the file. It starts 22 + 2 = 24 bytes before that end.
  std::string plausible = std::string("PK\x05\x06", 4) + std::string(16, '\x01') + "\x02";
  plausible += '\0';
  plausible += "zz";
  AppendComment(dir_ / "plausible.zip", plausible);
  TFileStream file(dir_ / "plausible.zip", fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(TAbZipArchive::FindEndRecord(file), file.Size() - 24);
}

TEST_F(InfoZipArchive, SplitSetIsReadAcrossItsVolumes) {
  for (const std::string options : {"-0 -s 64k", "-9 -s 64k"}) {
    SCOPED_TRACE(options);
    // The second round reuses the same archive name. zip would treat a set left from the first
    // round as an archive to update, so the folder is emptied first.
    std::filesystem::remove_all(dir_ / "set");
    std::filesystem::create_directory(dir_ / "set");
    Zip(options, "set/split.zip");
    ASSERT_TRUE(std::filesystem::exists(dir_ / "set/split.z01"));
    ASSERT_TRUE(std::filesystem::exists(dir_ / "set/split.z02"));

    auto archive = LoadZip(dir_ / "set/split.zip");
    EXPECT_TRUE(archive->IsSpanned());
    EXPECT_TRUE(archive->AutoVolumeNames());
    EXPECT_GE(archive->DiskInUse(), 2);
    ASSERT_EQ(archive->ItemCount(), 3);

    // Extracting every entry through the loop opens each entry's volume and
    // follows the data into the next volumes.
    std::vector<std::string> volumes;
    archive->OnExtractItem = [&](TAbArchive* sender, TAbArchiveItem* item, const std::string&) {
      auto& zip = static_cast<TAbZipArchive&>(*sender);
      auto& entry = static_cast<TAbZipItem&>(*item);
      const std::string data = ReadEntryData(zip, entry);
      // Taken after the read, so it names the volume on which the entry's data ended.
      volumes.push_back(static_cast<TAbSpanStream*>(zip.Stream())->VolumeFileName());
      EXPECT_EQ(data, ContentOf(entry.GetStoredName()));
      EXPECT_EQ(testzip::Crc32(data.data(), data.size()), entry.GetCrc32());
    };
    int failures = 0;
    archive->OnProcessItemFailure = [&](TAbArchive*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int) {
      ++failures;
    };
    archive->ExtractMatching("*.*");
    EXPECT_EQ(failures, 0);
    // Fatal on a mismatch, because back() below needs a non-empty list. It stands for big.bin as
    // that entry comes last in the directory.
    ASSERT_EQ(volumes.size(), 3u);
    // big.bin starts on the first volume and ends on the last one.
    EXPECT_EQ(volumes.back(), dir_ / "set/split.zip");
  }
}

TEST_F(InfoZipArchive, SelfExtractingStubsKeepOffsetsFromTheFileStart) {
  struct Case {
    const char* name;
    Bytes stub;
    bool exeStub;
  };
  const Bytes elf = ReadFileBytes("/usr/bin/unzipsfx");
  // Only the two leading letters matter here; the rest is filler up to 112 bytes.
  Bytes mz = {'M', 'Z'};
  mz.resize(112, 0x90);
  for (const Case& c : {Case{"elf", elf, false}, Case{"mz", mz, true}}) {
    SCOPED_TRACE(c.name);
    const std::string plain = std::string(c.name) + ".zip";
    const std::string sfx = std::string(c.name) + ".exe";
    Zip("-9", plain);
    Bytes bytes = c.stub;
    const Bytes zip = ReadFileBytes(dir_ / plain);
    bytes.insert(bytes.end(), zip.begin(), zip.end());
    WriteFile(dir_ / sfx, bytes);
    std::string output;
    // zip -A rewrites the stored offsets to count the stub in front. The first entry's local
    // header moves from offset 0 to 112 for the "mz" case, which is what LocalHeaderOffset is
    // compared with below.
    ASSERT_EQ(RunCommand("zip -q -A " + ShellQuote(dir_ / sfx), &output), 0) << output;

    auto archive = LoadZip(dir_ / sfx);
    EXPECT_EQ(archive->HasExeStub(), c.exeStub);
    if (c.exeStub) {
      EXPECT_EQ(archive->ExeStubSize(), static_cast<int32_t>(c.stub.size()));
    }
    ASSERT_EQ(archive->ItemCount(), 3);
    EXPECT_EQ(archive->ZipItemAt(0)->LocalHeaderOffset(), c.stub.size());
    for (int i = 0; i < 3; ++i) {
      TAbZipItem& item = *archive->ZipItemAt(i);
      EXPECT_EQ(ReadEntryData(*archive, item), ContentOf(item.GetStoredName()));
    }

    TFileStream file(dir_ / sfx, fmOpenRead | fmShareDenyNone);
    // An arbitrary position away from the start, to show that the check neither depends on the
    // caller's position nor changes it.
    file.Seek(5, soFromBeginning);
    EXPECT_EQ(TAbZipArchive::SelfExtractingKindOf(file), TAbArchiveType::atSelfExtZip);
    EXPECT_EQ(file.Position(), 5);
    EXPECT_EQ(TAbZipArchive::ZipKindOf(file), TAbArchiveType::atZip);
    TFileStream plainFile(dir_ / plain, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(TAbZipArchive::SelfExtractingKindOf(plainFile), TAbArchiveType::atUnknown);
  }
}

TEST_F(InfoZipArchive, NameMadeOnMsDosIsConvertedFromTheOemCodePage) {
  // The literal is split because a hex escape takes in every hex digit after it: "\x87ade" would
  // be read as one escape. Byte 0x87 is c with cedilla in code page 437.
  const std::string oemName =
      "fa\x87"
      "ade.txt";
  WriteFile(dir_ / ("in/" + oemName), std::string("cedilla"));
  std::string output;
  ASSERT_EQ(RunCommand("cd " + ShellQuote(dir_ / "in") + " && zip -q ../oem.zip " + ShellQuote(oemName), &output), 0)
      << output;
  Bytes bytes = ReadFileBytes(dir_ / "oem.zip");
  // zip on Linux marks the entry as made on Unix; mark it as made on MS-DOS
  // (host 0) or on NTFS (host 11) in the central header.
  size_t central = 0;
  // Keeps the last match, so a chance match in the data before the directory does not count. With
  // one entry the last match is its central header. 0 can mean "not found", since a local header
  // comes first in the file.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2) central = i;
  ASSERT_NE(central, 0u);
  // The flags are at offset 8, low byte first, so bit 11 (0x0800) shows as 0x08 in byte 9. If it
  // were set, the name would be UTF-8 already and no conversion would be tested.
  ASSERT_EQ(bytes[central + 9] & 0x08, 0);  // no UTF-8 flag
  struct Case {
    uint8_t host;
    std::string shown;
  };
  for (const Case& c : {Case{0,
                             "fa\xc3\xa7"
                             "ade.txt"},
                        Case{11, oemName}}) {
    SCOPED_TRACE(int(c.host));
    // Byte 5 is the high byte of "version made by" and holds the host. Host 0 turns 0x87 into the
    // UTF-8 pair C3 A7, while host 11 leaves the name's bytes as stored.
    bytes[central + 5] = c.host;
    WriteFile(dir_ / "host.zip", bytes);
    auto archive = LoadZip(dir_ / "host.zip");
    ASSERT_EQ(archive->ItemCount(), 1);
    EXPECT_EQ(archive->ItemAt(0)->GetStoredName(), c.shown);
    EXPECT_EQ(archive->ItemAt(0)->LocalPath(), c.shown);
    EXPECT_EQ(archive->Items().IndexOfName(c.shown), 0);
  }
}

TEST_F(InfoZipArchive, EntryStartingOnALaterVolumeIsFollowedToTheLastOne) {
  std::filesystem::create_directory(dir_ / "later");
  std::mt19937 random(11);
  // Stored with -0, a.bin fills the first 65536-byte volume and runs about 34500 bytes into the
  // second, where b.bin starts. b.bin ends beyond 3 * 65536 = 196608, so its data crosses three
  // volume boundaries.
  std::string a(100000, '\0'), b(100000, '\0');
  for (char& c : a) c = static_cast<char>(random());
  for (char& c : b) c = static_cast<char>(random());
  WriteFile(dir_ / "later/a.bin", a);
  WriteFile(dir_ / "later/b.bin", b);
  std::string output;
  ASSERT_EQ(RunCommand("cd " + ShellQuote(dir_ / "later") + " && zip -q -0 -s 64k set.zip a.bin b.bin", &output), 0)
      << output;
  auto archive = LoadZip(dir_ / "later/set.zip");
  ASSERT_EQ(archive->ItemCount(), 2);
  TAbZipItem& second = *archive->ZipItemAt(1);
  // Start disks count from 0, so 1 is the second volume.
  ASSERT_EQ(second.StartDisk(), 1);  // starts in set.z02 and ends in set.zip

  archive->OnExtractItem = [&](TAbArchive* sender, TAbArchiveItem* item, const std::string&) {
    auto& zip = static_cast<TAbZipArchive&>(*sender);
    EXPECT_EQ(ReadEntryData(zip, static_cast<TAbZipItem&>(*item)), b);
    EXPECT_EQ(static_cast<TAbSpanStream*>(zip.Stream())->VolumeFileName(), dir_ / "later/set.zip");
  };
  int failures = 0;
  archive->OnProcessItemFailure = [&](TAbArchive*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int) { ++failures; };
  // Only b.bin is asked for, so the reader must go straight to its start volume without having
  // read a.bin first.
  archive->ExtractMatching("b.bin");
  EXPECT_EQ(failures, 0);
}
