// Reading a ZIP directory: bad and damaged input, the names entries present,
// progress and abort while reading, and the recognition of ZIP streams.
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"

namespace {

std::vector<testzip::Entry> ThreeEntries() {
  return {Stored("one.txt", "1"), Stored("docs/two.txt", "22"), Stored("three.bin", "333")};
}

// Loads bytes through the archive's own file stream, as a user of the engine does.
std::unique_ptr<TAbZipArchive> LoadBytes(const TempFolder& dir, const std::string& bytes,
                                         const std::string& name = "a.zip") {
  WriteFile(dir / name, bytes);
  return LoadZip(dir / name);
}

}  // namespace

TEST(DirectoryReading, EmptyFileLoadsWithoutEntries) {
  TempFolder dir{"archive", HostSeparators};
  auto archive = LoadBytes(dir, {});
  EXPECT_EQ(archive->ItemCount(), 0);
  EXPECT_EQ(archive->State(), arsIdle);
}

TEST(DirectoryReading, SmallFileThatIsNoZipIsRefused) {
  TempFolder dir{"archive", HostSeparators};
  WriteFile(dir / "ten.zip", Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  TAbZipArchive archive(dir / "ten.zip", fmOpenRead | fmShareDenyNone);
  int loaded = 0;
  archive.OnLoad = [&](TAbArchive*) { ++loaded; };
  EXPECT_THROW(archive.Load(), EAbZipInvalid);
  EXPECT_EQ(loaded, 1);  // OnLoad fires whatever the outcome
  EXPECT_EQ(archive.State(), arsIdle);
  EXPECT_EQ(archive.ItemCount(), 0);
}

TEST(DirectoryReading, DamagedCentralHeaderKeepsTheEntriesBeforeIt) {
  TempFolder dir{"archive", HostSeparators};
  auto layout = testzip::BuildLayout(ThreeEntries());
  // Break the signature of the second central header.
  const size_t second = layout.DirectoryOffset + 46 + 7;
  ASSERT_EQ(layout.Bytes[second], 'P');
  layout.Bytes[second + 2] = 9;
  WriteFile(dir / "damaged.zip", layout.Bytes);
  TAbZipArchive archive(dir / "damaged.zip", fmOpenRead | fmShareDenyNone);
  EXPECT_THROW(archive.Load(), EAbZipInvalid);
  EXPECT_EQ(archive.State(), arsIdle);
  ASSERT_EQ(archive.ItemCount(), 1);
  EXPECT_EQ(archive.ItemAt(0)->GetStoredName(), "one.txt");
}

TEST(DirectoryReading, TruncatedArchivesFailCleanly) {
  TempFolder dir{"archive", HostSeparators};
  const auto layout = testzip::BuildLayout(ThreeEntries(), testzip::Commented("comment"));
  // Cut anywhere, the end record is missing or its comment length runs past
  // the end of the file, so no end record is found.
  for (size_t length = 1; length < layout.Bytes.size(); ++length) {
    SCOPED_TRACE(length);
    Bytes cut(layout.Bytes.begin(), layout.Bytes.begin() + static_cast<long>(length));
    WriteFile(dir / "cut.zip", cut);
    TAbZipArchive archive(dir / "cut.zip", fmOpenRead | fmShareDenyNone);
    EXPECT_THROW(archive.Load(), EAbZipInvalid);
  }
  // The directory itself shortened while the end record still points at it.
  std::string shortened = layout.Bytes;
  shortened.erase(shortened.begin() + layout.DirectoryOffset + 50, shortened.begin() + layout.DirectoryOffset + 60);
  WriteFile(dir / "short.zip", shortened);
  auto archive = std::make_unique<TAbZipArchive>(dir / "short.zip", fmOpenRead | fmShareDenyNone);
  EXPECT_THROW(archive->Load(), EAbZipInvalid);
  EXPECT_EQ(archive->ItemCount(), 1);
}

// A directory many times larger than any single read of it, with records of
// every length (so that they end at every offset of a read): the entries,
// their order and the data they point at are the ones written, and a
// directory cut short in the middle still keeps exactly the entries before
// the cut.
TEST(DirectoryReading, LargeDirectoriesReadWholeAndCutOnesKeepTheirFirstEntries) {
  std::vector<testzip::Entry> entries;
  std::string extra;
  for (int i = 0; i < 2500; ++i) {
    std::string name = "folder" + std::to_string(i % 7) + "/" + std::string(static_cast<size_t>(i % 211), 'n') +
                       std::to_string(i) + ".txt";
    // An extra field of a tag with an odd-sized body on some records.
    extra = i % 3 == 0 ? std::string("\x99\x99", 2) + std::string(1, static_cast<char>(i % 50)) + std::string(1, '\0') +
                             std::string(static_cast<size_t>(i % 50), 'e')
                       : std::string();
    entries.push_back(Stored(name, "data " + std::to_string(i)).WithExtra(extra));
  }
  const testzip::Layout layout = testzip::BuildLayout(entries, testzip::Commented("trailing comment"));
  ASSERT_GT(layout.EndRecordOffset - layout.DirectoryOffset, 4u * 65536u);
  TempFolder dir{"archive", HostSeparators};
  auto archive = LoadBytes(dir, layout.Bytes);
  ASSERT_EQ(archive->ItemCount(), static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    auto* item = dynamic_cast<TAbZipItem*>(archive->ItemAt(static_cast<int>(i)));
    ASSERT_NE(item, nullptr);
    // The stored name keeps the archive's own separators on every system.
    EXPECT_EQ(item->GetStoredName(), entries[i].Name);
    EXPECT_EQ(item->LocalHeaderOffset(), layout.LocalOffsets[i]);
    if (i % 499 == 0 || i + 1 == entries.size()) {
      EXPECT_EQ(ReadEntryData(*archive, *item), entries[i].Payload);
    }
  }

  // The end record kept, the directory shortened by a few bytes at several
  // places past the first blocks: the records before the cut stay.
  for (const uint32_t cutAt : {70000u, 131072u, 200001u}) {
    SCOPED_TRACE(cutAt);
    std::string shortened = layout.Bytes;
    const size_t from = layout.DirectoryOffset + cutAt;
    shortened.erase(shortened.begin() + static_cast<long>(from), shortened.begin() + static_cast<long>(from) + 5);
    WriteFile(dir / "short.zip", shortened);
    TAbZipArchive cut(dir / "short.zip", fmOpenRead | fmShareDenyNone);
    EXPECT_THROW(cut.Load(), EAbZipInvalid);
    int whole = 0;  // records that end before the cut
    uint32_t offset = 0;
    for (const testzip::Entry& entry : entries) {
      offset += 46 + static_cast<uint32_t>(entry.Name.size() + entry.Extra.size());
      if (offset > cutAt) break;
      ++whole;
    }
    EXPECT_GE(cut.ItemCount(), whole);
    EXPECT_LE(cut.ItemCount(), whole + 1);
  }
}

TEST(DirectoryReading, EveryPrefixOfARealArchiveFailsOnlyWithArchiveErrors) {
  const Bytes whole = ReadFileBytes(std::string(ORVADE_FIXTURES_DIR) + "/fetched/go-archive-zip-testdata/test.zip");
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    TMemoryStream stream;
    stream.Write(whole.data(), static_cast<int32_t>(length));
    TAbZipArchive archive(&stream, "/nonexistent/test.zip");
    try {
      archive.Load();
      EXPECT_TRUE(length == 0 || length == whole.size());
    } catch (const EAbException&) {
      EXPECT_LT(length, whole.size());
    }
  }
}

TEST(DirectoryReading, SpannedMarkWithoutItsVolumesIsFileNotFound) {
  TempFolder dir{"archive", HostSeparators};
  WriteFile(dir / "set.zip", Bytes{'P', 'K', 7, 8, 'P', 'K', 3, 4, 0, 0});
  TAbZipArchive archive(dir / "set.zip", fmOpenRead | fmShareDenyNone);
  EXPECT_THROW(archive.Load(), EAbFileNotFound);
}

TEST(DirectoryReading, FirstVolumeFindsTheEndRecordInALaterVolume) {
  TempFolder dir{"archive", HostSeparators};
  // ARCHIVE.Z01 (spanned mark), ARCHIVE.Z02 (nothing useful), ARCHIVE.Z03
  // (a whole directory with its end record).
  WriteFile(dir / "ARCHIVE.Z01", Bytes{'P', 'K', 7, 8, 'x'});
  WriteFile(dir / "ARCHIVE.Z02", Bytes(100, 'y'));
  WriteFile(dir / "ARCHIVE.Z03", testzip::Build(ThreeEntries()));
  TAbZipArchive archive(dir / "ARCHIVE.Z01", fmOpenRead | fmShareDenyNone);
  archive.Load();
  EXPECT_TRUE(archive.IsSpanned());
  EXPECT_TRUE(archive.AutoVolumeNames());
  EXPECT_EQ(archive.ItemCount(), 3);
  EXPECT_EQ(static_cast<TAbSpanStream*>(archive.Stream())->VolumeFileName(), dir / "ARCHIVE.Z03");
}

TEST(DirectoryReading, CancelledImageRequestEndsQuietlyWithoutEntries) {
  TempFolder dir{"archive", HostSeparators};
  WriteFile(dir / "ARCHIVE.Z01", Bytes{'P', 'K', 7, 8, 'x'});
  TAbZipArchive archive(dir / "ARCHIVE.Z01", fmOpenRead | fmShareDenyNone);
  int asked = 0;
  archive.OnRequestImage = [&](TAbArchive*, int imageNumber, std::string&, bool& abort) {
    EXPECT_EQ(imageNumber, -1);
    ++asked;
    abort = true;
  };
  EXPECT_NO_THROW(archive.Load());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(archive.ItemCount(), 0);
}

TEST(DirectoryReading, EntryNamesFollowHostAndUtf8Flag) {
  struct Case {
    const char* what;
    uint16_t versionMadeBy;
    uint16_t flags;
    std::string stored;
    std::string shown;
  };
  const std::string oem =
                        "fa\x87"
                        "ade.txt",
                    utf8 =
                        "fa\xc3\xa7"
                        "ade.txt";
  const Case cases[] = {
      {"MS-DOS, OEM bytes", 0x0014, 0, oem, utf8},
      {"NTFS, bytes as they are", 0x0B14, 0, oem, oem},
      {"Unix, bytes as they are", 0x0314, 0, oem, oem},
      {"MS-DOS with UTF-8 flag: never converted", 0x0014, 0x0800, utf8, utf8},
      {"MS-DOS, long name converted whole", 0x0014, 0, std::string(400, '\x87'),
       [] {
         std::string s;
         for (int i = 0; i < 400; ++i) s += "\xc3\xa7";
         return s;
       }()},
      {"zero byte ends the name", 0x0314, 0, std::string("a.txt\0b.txt", 11), "a.txt"},
  };
  TempFolder dir{"archive", HostSeparators};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto archive = LoadBytes(dir, testzip::Build({Stored(c.stored, "x").MadeBy(c.versionMadeBy).WithFlags(c.flags)}));
    ASSERT_EQ(archive->ItemCount(), 1);
    const std::string shown = PresentedName(c.shown, c.versionMadeBy, c.flags);
    EXPECT_EQ(archive->ItemAt(0)->GetStoredName(), shown);
    EXPECT_EQ(archive->Items().IndexOfName(shown), 0);
  }
}

TEST(DirectoryReading, ProgressCountsAgainstTheEndRecordTotal) {
  TempFolder dir{"archive", HostSeparators};
  auto layout = testzip::BuildLayout(ThreeEntries());
  struct Case {
    uint16_t total;
    std::vector<int> progress;
    bool refused;
  };
  // A total that disagrees with the records found refuses the archive once
  // they are read (they stay listed, as after any damaged record); until
  // then a total of 0 reports 0 and a total below the real count never goes
  // above 100.
  for (const Case& c : {Case{3, {33, 66, 100, 100}, false}, Case{0, {0, 0, 0}, true}, Case{2, {50, 100, 100}, true}}) {
    SCOPED_TRACE(c.total);
    std::string bytes = layout.Bytes;
    bytes[layout.EndRecordOffset + 10] = static_cast<uint8_t>(c.total);
    bytes[layout.EndRecordOffset + 8] = static_cast<uint8_t>(c.total);
    WriteFile(dir / "p.zip", bytes);
    TAbZipArchive archive(dir / "p.zip", fmOpenRead | fmShareDenyNone);
    std::vector<int> seen;
    archive.OnArchiveProgress = [&](TAbArchive*, uint8_t progress, bool&) { seen.push_back(progress); };
    if (c.refused) {
      EXPECT_THROW(archive.Load(), EAbZipInvalid);  // before the final 100
    } else {
      archive.Load();
    }
    EXPECT_EQ(archive.ItemCount(), 3);
    EXPECT_EQ(seen, c.progress);
  }
}

TEST(DirectoryReading, AbortWhileReadingMakesTheArchiveUnusable) {
  TempFolder dir{"archive", HostSeparators};
  WriteFile(dir / "a.zip", testzip::Build(ThreeEntries()));
  TAbZipArchive archive(dir / "a.zip", fmOpenRead | fmShareDenyNone);
  archive.OnArchiveProgress = [](TAbArchive*, uint8_t progress, bool& abort) { abort = progress > 50; };
  EXPECT_THROW(archive.Load(), EAbUserAbort);
  EXPECT_EQ(archive.State(), arsInvalid);
  EXPECT_EQ(archive.ItemCount(), 2);
  EXPECT_THROW(archive.ExtractMatching("*.*"), EAbNoArchive);
}

TEST(DirectoryReading, StreamKindsAreRecognised) {
  struct Case {
    const char* what;
    Bytes bytes;
    TAbArchiveType zipKind;
    TAbArchiveType selfExtractingKind;
  };
  const std::string plain = testzip::Build(ThreeEntries());
  const std::string withStub = testzip::Build(ThreeEntries(), testzip::Prefixed(std::string("MZ\0\0", 4)));
  Bytes spanned = {'P', 'K', 7, 8, 1, 2, 3};
  Bytes single = {'P', 'K', '0', '0', 1, 2, 3};
  using enum TAbArchiveType;
  const Case cases[] = {
      {"plain", Bytes(plain.begin(), plain.end()), atZip, atUnknown},
      {"MZ stub", Bytes(withStub.begin(), withStub.end()), atZip, atSelfExtZip},
      {"spanned mark", spanned, atSpannedZip, atUnknown},
      {"single-volume spanned mark", single, atSpannedZip, atUnknown},
      {"not a zip", Bytes(600, 'q'), atUnknown, atUnknown},
      {"empty", Bytes{}, atUnknown, atUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream stream;
    stream.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    stream.Seek(c.bytes.empty() ? 0 : 1, soFromBeginning);
    const int64_t before = stream.Position();
    EXPECT_EQ(TAbZipArchive::ZipKindOf(stream), c.zipKind);
    EXPECT_EQ(stream.Position(), before);
    EXPECT_EQ(TAbZipArchive::SelfExtractingKindOf(stream), c.selfExtractingKind);
    EXPECT_EQ(stream.Position(), before);
  }
}

TEST(DirectoryReading, EndRecordSearchWidensItsWindow) {
  // Comments that end the quick try, the first window and later windows.
  for (size_t length : {size_t(0), size_t(489), size_t(491), size_t(1000), size_t(3000), size_t(65535)}) {
    SCOPED_TRACE(length);
    auto layout = testzip::BuildLayout(ThreeEntries(), testzip::Commented(std::string(length, 'k')));
    TMemoryStream stream;
    stream.Write(layout.Bytes.data(), static_cast<int32_t>(layout.Bytes.size()));
    EXPECT_EQ(TAbZipArchive::FindEndRecord(stream), layout.EndRecordOffset);
    EXPECT_EQ(stream.Position(), layout.EndRecordOffset);
  }
  // Junk after the end record that its comment length does not cover.
  auto layout = testzip::BuildLayout(ThreeEntries(), testzip::Commented("c"));
  layout.Bytes.insert(layout.Bytes.end(), 100000, 'j');
  TMemoryStream stream;
  stream.Write(layout.Bytes.data(), static_cast<int32_t>(layout.Bytes.size()));
  EXPECT_EQ(TAbZipArchive::FindEndRecord(stream), layout.EndRecordOffset);
  // No record at all: -1 and the position is kept.
  TMemoryStream none;
  Bytes junk(70000, 'j');
  none.Write(junk.data(), static_cast<int32_t>(junk.size()));
  none.Seek(123, soFromBeginning);
  EXPECT_EQ(TAbZipArchive::FindEndRecord(none), -1);
  EXPECT_EQ(none.Position(), 123);
}

TEST(DirectoryReading, EndRecordSearchOfAStreamTooShortForARecordKeepsThePosition) {
  // Fewer than 22 bytes in all: the only window is too short for a record.
  for (const size_t size : {size_t(1), size_t(4), size_t(21)}) {
    SCOPED_TRACE(size);
    const Bytes bytes(size, 'P');
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, soFromBeginning);
    EXPECT_EQ(TAbZipArchive::FindEndRecord(stream), -1);
    EXPECT_EQ(stream.Position(), 0);
  }
}
