// The ZIP records: reading, writing, short and damaged input.
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"

namespace {

// The stream is wound back to the start, since writing leaves it at the end and the records read
// from the current position.
TMemoryStream StreamOf(const Bytes& bytes) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.Seek(0, soFromBeginning);
  return stream;
}

// Builds a local header by hand, so that reading is tested without relying on the writer. The
// fixed part is 4 + 5 * 2 + 3 * 4 + 2 * 2 = 30 bytes. The fields hold different values, so two
// that were swapped would show.
Bytes LocalHeader(const std::string& name, const std::string& extra) {
  Bytes out;
  Put32(out, Ab_ZipLocalFileHeaderSignature);
  Put16(out, 20);      // version needed
  Put16(out, 0x0806);  // flags
  Put16(out, 6);       // imploded
  Put16(out, 0x1234);  // time
  Put16(out, 0x5678);  // date
  Put32(out, 0xCAFEBABE);
  Put32(out, 100);
  Put32(out, 200);
  Put16(out, static_cast<uint16_t>(name.size()));
  Put16(out, static_cast<uint16_t>(extra.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

}  // namespace

TEST(ZipRecords, LocalHeaderWithoutNameOrExtraIsThirtyBytes) {
  TMemoryStream stream = StreamOf(LocalHeader("", ""));
  TAbZipLocalFileHeader header;
  header.ReadFrom(stream);
  EXPECT_EQ(stream.Position(), 30);
  EXPECT_TRUE(header.SignatureOk());
  EXPECT_EQ(header.Name(), "");
  // The buffer is one byte longer than the name, to hold a closing zero, while an empty extra
  // field gets no buffer at all.
  EXPECT_EQ(header.NameBytes.size(), 1u);  // allocated even when empty
  EXPECT_TRUE(header.ExtraBytes.empty());
  EXPECT_EQ(header.VersionNeeded, 20);
  EXPECT_EQ(header.GeneralFlags, 0x0806);
  EXPECT_EQ(header.ModTime, 0x1234);
  EXPECT_EQ(header.ModDate, 0x5678);
  EXPECT_EQ(header.Crc32, 0xCAFEBABEu);
  EXPECT_EQ(header.PackedSize, 100u);
  EXPECT_EQ(header.UnpackedSize, 200u);
}

TEST(ZipRecords, ZeroBytesEndNamesAndExtraFields) {
  // The lengths are passed explicitly because a string built from a bare literal would stop at the
  // embedded zero.
  TMemoryStream stream = StreamOf(LocalHeader(std::string("ab\0cd", 5), std::string("\0xyz", 4)));
  TAbZipLocalFileHeader header;
  header.ReadFrom(stream);
  // All nine bytes are consumed and the stored length stays 5; only the text returned by Name and
  // Extra stops at the zero.
  EXPECT_EQ(stream.Position(), 30 + 5 + 4);
  EXPECT_EQ(header.NameLength, 5);
  EXPECT_EQ(header.Name(), "ab");
  EXPECT_EQ(header.Extra(), "");
}

TEST(ZipRecords, ImplodeSettingsComeFromTheFlags) {
  struct Case {
    uint16_t method, flags;
    TAbZipDictionarySize dictionary;
    TAbZipTreeCount trees;
  };
  // Flag value 2 selects the 8K dictionary and 4 the third tree, independently of each other. They
  // count only for method 6: method 8 with both set answers none.
  for (const Case& c : {Case{6, 0, ds4K, tcTwo}, Case{6, 2, ds8K, tcTwo}, Case{6, 4, ds4K, tcThree},
                        Case{6, 6, ds8K, tcThree}, Case{8, 6, dsNone, tcNone}}) {
    TAbZipLocalFileHeader header;
    header.Method = c.method;
    header.GeneralFlags = c.flags;
    EXPECT_EQ(header.ImplodeDictionary(), c.dictionary);
    EXPECT_EQ(header.ImplodeTreeCount(), c.trees);
  }
}

TEST(ZipRecords, BadCentralSignatureIsConsumedWholeThenRefused) {
  auto layout = testzip::BuildLayout({Stored("name.txt", "data").WithExtra("ex")});
  Bytes bytes(layout.Bytes.begin() + layout.DirectoryOffset, layout.Bytes.end());
  bytes[3] = 3;  // "PK" 01 03
  TMemoryStream stream = StreamOf(bytes);
  TAbZipDirectoryFileHeader header;
  EXPECT_THROW(header.ReadFrom(stream), EAbZipInvalid);
  // The position is past the fixed 46 bytes, the 8 of the name and the 2 of the extra field, so
  // the signature is judged only after the whole record has been read.
  EXPECT_EQ(stream.Position(), 46 + 8 + 2);
}

TEST(ZipRecords, RecordsReadBackWhatWasWritten) {
  TAbZipDirectoryFileHeader central;
  central.VersionMadeBy = 0x0B14;
  central.VersionNeeded = 20;
  central.GeneralFlags = 9;
  central.Method = 8;
  central.Crc32 = 0x01020304;
  central.PackedSize = 7;
  central.UnpackedSize = 9;
  central.SetName("dir/file.txt");
  central.SetExtra("extra");
  // The buffer carries a closing zero that CommentLength leaves out, so two comment bytes are
  // written, not three.
  central.CommentBytes = {'h', 'i', '\0'};
  central.CommentLength = 2;
  central.StartDisk = 3;
  central.InternalAttributes = 1;
  // The top bit is set, so a value handled as signed on the way would not compare equal.
  central.ExternalAttributes = 0x81A40000;
  central.LocalHeaderOffset = 0x7FFF0000;
  TMemoryStream stream;
  central.WriteTo(stream);
  EXPECT_EQ(stream.Size(), 46 + 12 + 5 + 2);
  stream.Seek(0, soFromBeginning);
  TAbZipDirectoryFileHeader back;
  back.ReadFrom(stream);
  EXPECT_EQ(back.VersionMadeBy, central.VersionMadeBy);
  EXPECT_EQ(back.Name(), "dir/file.txt");
  EXPECT_EQ(back.Extra(), "extra");
  EXPECT_EQ(back.CommentLength, 2);
  EXPECT_EQ(back.StartDisk, 3);
  EXPECT_EQ(back.ExternalAttributes, 0x81A40000u);
  EXPECT_EQ(back.LocalHeaderOffset, 0x7FFF0000u);

  TAbZipDataDescriptor descriptor;
  descriptor.Crc32 = 1;
  descriptor.PackedSize = 2;
  descriptor.UnpackedSize = 3;
  TMemoryStream descriptorStream;
  descriptor.WriteTo(descriptorStream);
  // Three 32-bit fields and nothing else: WriteTo puts no signature in front.
  EXPECT_EQ(descriptorStream.Size(), 12);
}

TEST(ZipRecords, EndRecordWithTheLongestCommentIsReadWhole) {
  // 65535 is the largest value the 16-bit comment length can hold.
  const std::string comment(65535, 'c');
  auto layout = testzip::BuildLayout({}, testzip::Commented(comment));
  TMemoryStream stream = StreamOf(Bytes(layout.Bytes.begin(), layout.Bytes.end()));
  stream.Seek(layout.EndRecordOffset, soFromBeginning);
  TAbZipDirectoryFileFooter footer;
  footer.ReadFrom(stream);
  EXPECT_EQ(footer.CommentLength, 65535);
  EXPECT_EQ(footer.Comment(), comment);
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(ZipRecords, StreamEndingInsideARecordKeepsUnreadFields) {
  Bytes bytes = LocalHeader("abcdef", "");
  bytes.resize(30 + 3);  // the name is cut short
  TMemoryStream stream = StreamOf(bytes);
  TAbZipLocalFileHeader header;
  header.ReadFrom(stream);
  EXPECT_EQ(header.NameLength, 6);
  // The buffer is sized from the length in the header, 6 plus the closing zero, not from the three
  // bytes that were there. Only those three are compared below.
  EXPECT_EQ(header.NameBytes.size(), 7u);
  EXPECT_EQ(header.NameBytes[6], '\0');
  EXPECT_EQ(header.Name().substr(0, 3), "abc");

  Bytes shortBytes = LocalHeader("", "");
  // The signature and five 16-bit fields take 14 bytes, so just two of the four CRC bytes remain.
  shortBytes.resize(16);  // ends inside the CRC field
  TMemoryStream shortStream = StreamOf(shortBytes);
  TAbZipLocalFileHeader partial;
  // A value set beforehand shows that a field cut short is left alone rather than half filled or
  // cleared.
  partial.Crc32 = 77;
  partial.ReadFrom(shortStream);
  EXPECT_EQ(partial.Method, 6);
  EXPECT_EQ(partial.Crc32, 77u);
  EXPECT_EQ(partial.UnpackedSize, 0u);
}

TEST(ZipRecords, MethodNamesAreTheDisplayTexts) {
  EXPECT_EQ(ZipMethodName(zmStored), "Stored");
  // The reduction level does not appear in the name.
  EXPECT_EQ(ZipMethodName(zmReduced3), "Reduced");
  EXPECT_EQ(ZipMethodName(zmDeflate64), "Enhanced Deflation");
  EXPECT_EQ(ZipMethodName(zmBestMethod), "Best Method");
}
