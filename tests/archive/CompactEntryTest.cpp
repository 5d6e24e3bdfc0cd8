// The compact form of entries read from a directory: entries and their record
// parts live in the archive's pool, names and local paths are worked out
// from the header, and none of this shows to users of the entries.
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"

namespace {

// The archive reads from the caller's stream, so the stream must outlive it; the tests declare the
// stream first for that reason. The path names no real file, and the bytes come from memory alone.
std::unique_ptr<TAbZipArchive> LoadFromMemory(TMemoryStream& stream, const std::string& bytes) {
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.Seek(0, soFromBeginning);
  auto archive = std::make_unique<TAbZipArchive>(&stream, "/nonexistent/compact.zip");
  archive->Load();
  return archive;
}

}  // namespace

TEST(CompactEntries, DeletingEntriesOfALoadedDirectoryKeepsTheOthersWhole) {
  TMemoryStream stream;
  auto archive = LoadFromMemory(
      stream,
      testzip::Build({Stored("one.txt", "1"), Stored("two.txt", "22").WithExtra("extra"), Stored("three.txt", "333")}));
  archive->Items().Delete(1);  // an entry whose memory belongs to the archive
  ASSERT_EQ(archive->ItemCount(), 2);
  // The entry behind the deleted one moves up from index 2 to 1, and the lookup by name has to
  // follow.
  EXPECT_EQ(archive->Items().IndexOfName("three.txt"), 1);
  EXPECT_EQ(archive->Items().IndexOfName("two.txt"), -1);
  EXPECT_EQ(archive->ZipItemAt(1)->GetPackedSize(), 3);
}

TEST(CompactEntries, RecordPartsCopiedOutOutliveTheArchive) {
  TAbZipDirectoryFileHeader copy;
  {
    TMemoryStream stream;
    auto archive = LoadFromMemory(stream, testzip::Build({Stored("docs/readme.txt", "text").WithExtra("ex")}));
    // The inner scope then destroys both archive and stream, so the copy must own its name and
    // extra bytes instead of pointing into the pool.
    copy = archive->ZipItemAt(0)->Header();
  }
  EXPECT_EQ(copy.Name(), "docs/readme.txt");
  EXPECT_EQ(copy.Extra(), "ex");
  // The 15 characters of the name plus a closing zero byte; NameLength leaves that zero out, as
  // the 5 for "other" shows below.
  ASSERT_EQ(copy.NameBytes.size(), 16u);
  EXPECT_EQ(copy.NameBytes[15], '\0');
  copy.SetName("other");
  EXPECT_EQ(copy.NameLength, 5);
  EXPECT_EQ(copy.Name(), "other");
}

TEST(CompactEntries, PresentedNameFollowsHostAndFlags) {
  TMemoryStream stream;
  // The literal is split because a hex escape would otherwise take the following "ade" as more hex
  // digits.
  const std::string oem =
      "fa\x87"
      "ade.txt";
  auto archive = LoadFromMemory(stream, testzip::Build({Stored(oem, "x").MadeBy(0x0014)}));
  TAbZipItem& item = *archive->ZipItemAt(0);
  const std::string converted = PresentedName(
      "fa\xc3\xa7"
      "ade.txt",
      0x0014, 0);
  EXPECT_EQ(item.GetStoredName(), converted);
  // Changing the host of a loaded entry changes the name it presents, and changing it back
  // restores the converted form. The raw bytes must therefore survive both steps.
  item.SetVersionMadeBy(0x0314);  // Unix: the bytes as they are
  EXPECT_EQ(item.GetStoredName(), PresentedName(oem, 0x0314, 0));
  item.SetVersionMadeBy(0x0014);
  EXPECT_EQ(item.GetStoredName(), converted);
  item.SetStoredName("plain.txt");
  EXPECT_EQ(item.GetStoredName(), "plain.txt");
}

TEST(CompactEntries, LocalPathIsTheNameUntilSetAndKeptWhenTheNameChanges) {
  TMemoryStream stream;
  auto archive = LoadFromMemory(stream, testzip::Build({Stored("a/b/c.txt", "x")}));
  TAbZipItem& item = *archive->ZipItemAt(0);
  EXPECT_EQ(item.LocalPath(), HostPath("a/b/c.txt"));
  item.SetStoredName("d/e.txt");
  // Renaming does not move the local path: it stays what the old name gave until SetLocalPath
  // replaces it.
  EXPECT_EQ(item.LocalPath(), HostPath("a/b/c.txt"));
  item.SetLocalPath("elsewhere");
  EXPECT_EQ(item.LocalPath(), "elsewhere");

  // An item that belongs to no archive has no header to work names out from, so it starts with
  // empty texts and zero sizes, and setting one size leaves the other alone.
  TAbArchiveItem plain;
  EXPECT_EQ(plain.LocalPath(), "");
  EXPECT_EQ(plain.GetStoredName(), "");
  plain.SetUnpackedSize(7);
  EXPECT_EQ(plain.GetUnpackedSize(), 7);
  EXPECT_EQ(plain.GetPackedSize(), 0);
}
