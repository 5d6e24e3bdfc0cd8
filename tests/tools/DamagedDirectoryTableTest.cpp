// Crafted archives whose directory is damaged or hostile, run through
// orvade-zip list, test and extract: each row gives the exit codes, the text
// the failure must name and the files the extraction leaves. Disagreements
// that other readers accept (a wrapped 16-bit entry count, the ZIP64 count
// marker, a stub counted in the offsets) stay readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "tests/common/ZipWriter.h"
#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;

// Size of an end record with an empty archive comment. A comment would follow the record and push
// it further from the end of the file, so the position helpers below hold only for archives
// without one.
constexpr size_t kEndRecordSize = 22;
// In the test below, every failing row must print this text on the stderr of list and test, along
// with its own Message.
const char* const kNotZip = "Invalid file - not a PKZip file";

// Reads a little-endian value from the top byte down, so 78 56 34 12 gives 0x12345678. The cast to
// uint8_t keeps a byte of 0x80 or more from sign-extending over the rest.
uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}
uint16_t Get16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}
// Overwrites four bytes in place, low byte first. The string never grows, so at + 3 must lie
// inside it.
void Set32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void Set16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// Positions in an archive made by testzip::Build (no comment).
size_t EndRecord(const std::string& zip) { return zip.size() - kEndRecordSize; }
// Reads the offset back from the end record, so it follows edits: once a row has changed that
// field, this function and CentralHeader start from the changed value.
size_t DirectoryStart(const std::string& zip) { return Get32(zip, EndRecord(zip) + 16); }
// The central header of entry Index.
size_t CentralHeader(const std::string& zip, int Index) {
  // Walks the directory from its start. Each step skips the 46 fixed bytes, the name (length at
  // 28) and the extra field (length at 30). The entry comment is not counted, so headers must
  // carry none.
  size_t at = DirectoryStart(zip);
  for (int i = 0; i < Index; ++i) at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30);
  return at;
}
// Writes both counts of the end record, the one for this disk and the total, so that they agree
// with each other and differ only from the directory.
void SetEntryCount(std::string& zip, uint16_t count) {
  Set16(zip, EndRecord(zip) + 8, count);
  Set16(zip, EndRecord(zip) + 10, count);
}

// The contents are 5, 6 and 7 bytes long. With 30-byte local headers and 5-byte names, the entries
// start at 0, 40 and 81, and the directory at 123.
std::vector<testzip::Entry> ThreeFiles() {
  return {testzip::Stored("a.txt", "alpha"), testzip::Stored("b.txt", "bravo!"), testzip::Stored("c.txt", "charlie")};
}

// Names run e0, e1, e2 and so on, so none repeats, and the empty contents keep archives of 65,536
// entries and more small.
std::vector<testzip::Entry> EmptyFiles(int count) {
  std::vector<testzip::Entry> entries;
  for (int i = 0; i < count; ++i) entries.push_back(testzip::Stored(std::string("e").append(std::to_string(i)), ""));
  return entries;
}

// A chain of stored entries each of whose data holds every entry after it:
// the overlapping construction that multiplies one kernel of data.
std::string NestedOverlap() {
  std::string zip = testzip::Build(ThreeFiles());
  const uint32_t directory = DirectoryStart(zip);
  for (int i = 0; i < 3; ++i) {
    const size_t central = CentralHeader(zip, i);
    const uint32_t local = Get32(zip, central + 42);
    // Data starts after the 30 fixed bytes and the name. The local extra field is not added, so
    // this relies on there being none.
    const uint32_t dataStart = local + 30 + Get16(zip, local + 26);
    // Data starts at 35, 75 and 116, so the packed sizes become 123 - 35 = 88, 123 - 75 = 48 and
    // 7. The last entry keeps its true size. Central and local headers get the same value, which
    // leaves no mismatch between them.
    Set32(zip, central + 20, directory - dataStart);  // packed size: up to the directory
    Set32(zip, local + 18, directory - dataStart);
  }
  return zip;
}

struct Row {
  const char* What;
  std::function<std::string()> Make;
  int ListExit;         // list and test open the archive alike: 0 or 2
  const char* Message;  // on stderr of list, test and extract; "" for none
  int TestExit;
  // Files extract leaves in the target folder; nullopt: not extracted (too many).
  std::optional<std::vector<std::string>> Written;
};

// An empty list is not the same as nullopt: extract still runs, and the target folder must stay
// empty.
const std::vector<std::string> kNone;

// GoogleTest calls this to print a parameter, so a failure shows the row's description instead of
// the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* out) { *out << row.What; }

// Make is called inside each test, so the archives with 65,536 entries and more are built only
// when their own rows run.
std::vector<Row> Rows() {
  return {
      {"sound archive", [] { return testzip::Build(ThreeFiles()); }, 0, "", 0,
       std::vector<std::string>{"a.txt", "b.txt", "c.txt"}},
      {"empty archive: the end record alone", [] { return testzip::Build({}); }, 0, "", 0, kNone},
      {"directory offset past the end of the file",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         Set32(zip, EndRecord(zip) + 16, static_cast<uint32_t>(zip.size()) + 1000);
         return zip;
       },
       2, "offset", 2, kNone},
      {"directory offset pointing at the end record",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         // The directory now starts where it should end, so no header is found. The size field
         // keeps its old value, yet the message expected is the one about the count.
         Set32(zip, EndRecord(zip) + 16, static_cast<uint32_t>(EndRecord(zip)));
         return zip;
       },
       2, "the end record counts 3 entries, the central directory holds 0", 2, kNone},
      {"end record alone claiming entries",
       [] {
         std::string zip = testzip::Build({});
         SetEntryCount(zip, 2);
         return zip;
       },
       2, "the end record counts 2 entries, the central directory holds 0", 2, kNone},
      {"name length swallowing the entries after it",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         const size_t first = CentralHeader(zip, 0);
         // The first name now reaches exactly to the end record. The directory still ends where it
         // should, but holds one header instead of three.
         Set16(zip, first + 28, static_cast<uint16_t>(EndRecord(zip) - first - 46));
         return zip;
       },
       2, "the end record counts 3 entries, the central directory holds 1", 2, kNone},
      {"name length running into the end record",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         const size_t last = CentralHeader(zip, 2);
         // Four more bytes on the last header's name put its end four bytes inside the end record.
         // No later header is misread, since none follows.
         Set16(zip, last + 28, static_cast<uint16_t>(Get16(zip, last + 28) + 4));
         return zip;
       },
       2, "runs into the end record", 2, kNone},
      {"entry count below the records found",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         // Two against three is a real disagreement. The wrapped row further down passes because
         // 65,537 entries leave 1 in a 16-bit field, a difference of exactly 65,536.
         SetEntryCount(zip, 2);
         return zip;
       },
       2, "the end record counts 2 entries, the central directory holds 3", 2, kNone},
      {"directory size disagreeing",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         Set32(zip, EndRecord(zip) + 12, Get32(zip, EndRecord(zip) + 12) - 1);
         return zip;
       },
       2, "the end record gives the central directory", 2, kNone},
      {"offsets not counting a prefix (shifted)", [] { return std::string(43, 'x') + testzip::Build(ThreeFiles()); }, 2,
       kNotZip, 2, kNone},
      {"stub counted in the offsets (self-extracting)",
       [] {
         const std::string stub = "MZ" + std::string(62, '\0');
         std::string zip = testzip::Build(ThreeFiles());
         for (int i = 0; i < 3; ++i) {
           const size_t central = CentralHeader(zip, i);
           // This loop has to run before the directory offset changes. CentralHeader starts from
           // that offset and would otherwise look 64 bytes too far. The stub itself goes on last,
           // so positions stay those of the bare archive.
           Set32(zip, central + 42, Get32(zip, central + 42) + static_cast<uint32_t>(stub.size()));
         }
         Set32(zip, EndRecord(zip) + 16, DirectoryStart(zip) + static_cast<uint32_t>(stub.size()));
         return stub + zip;
       },
       0, "", 0, std::vector<std::string>{"a.txt", "b.txt", "c.txt"}},
      {"every entry pointing at the same local data",
       [] {
         // Equal contents give equal sizes and CRCs, so the shared data still fits what each
         // central header declares about it.
         std::string zip = testzip::Build({testzip::Stored("a.txt", "kernel"), testzip::Stored("b.txt", "kernel"),
                                           testzip::Stored("c.txt", "kernel")});
         for (int i = 1; i < 3; ++i) Set32(zip, CentralHeader(zip, i) + 42, 0);
         return zip;
       },
       2, "overlapped entries", 2, kNone},
      {"entries nested in each other's data", NestedOverlap, 2, "overlapped entries", 2, kNone},
      {"data one byte into the next local header",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         const size_t central = CentralHeader(zip, 0);
         // Its least data end (header offset + 30 + packed size) passes the next
         // header (30 + name 5 + data 5 bytes on) by one byte.
         Set32(zip, central + 20, Get32(zip, central + 20) + 6);
         return zip;
       },
       2, "overlapped entries", 2, kNone},
      {"the last entry's data running into the central directory",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         const size_t central = CentralHeader(zip, 2);
         // Here the name has to be counted. The packed size becomes 8, and 81 + 30 + 8 = 119 stays
         // below the directory at 123, while adding the 5-byte name gives 124, one byte too far.
         Set32(zip, central + 20, Get32(zip, central + 20) + 1);
         return zip;
       },
       2, "overlapped entries", 2, kNone},
      {"same local header, different volume numbers in a single file",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         Set32(zip, CentralHeader(zip, 1) + 42, 0);
         // Field 34 is the number of the disk the entry starts on. A different number must not
         // make two entries at the same offset of one file pass as separate.
         Set16(zip, CentralHeader(zip, 1) + 34, 1);
         return zip;
       },
       2, "overlapped entries", 2, kNone},
      {"directory out of data order, no overlap",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         // Swap the local header offsets of the first and last entries along
         // with everything that goes with them: swap whole central headers.
         const size_t first = CentralHeader(zip, 0), second = CentralHeader(zip, 1);
         const size_t third = CentralHeader(zip, 2), end = EndRecord(zip);
         // The central headers are put back in the order c, b, a. The directory keeps its start
         // and its total size, so the end record needs no edit.
         return zip.substr(0, first) + zip.substr(third, end - third) + zip.substr(second, third - second) +
                zip.substr(first, second - first) + zip.substr(end);
       },
       0, "", 0, std::vector<std::string>{"a.txt", "b.txt", "c.txt"}},
      {"directory out of data order, overlapping",
       [] {
         std::string zip = testzip::Build(ThreeFiles());
         const size_t first = CentralHeader(zip, 0), second = CentralHeader(zip, 1);
         const size_t third = CentralHeader(zip, 2), end = EndRecord(zip);
         // Changed before the headers are reordered, while first still gives the position of
         // a.txt. Its packed size becomes 105, so its data reaches at least 135, past both other
         // local headers and the directory start.
         Set32(zip, first + 20, Get32(zip, first + 20) + 100);
         return zip.substr(0, first) + zip.substr(third, end - third) + zip.substr(second, third - second) +
                zip.substr(first, second - first) + zip.substr(end);
       },
       2, "overlapped entries", 2, kNone},
      {"entry count wrapped past 65,535 (no ZIP64)", [] { return testzip::Build(EmptyFiles(65537)); }, 0, "", 0,
       std::nullopt},
      {"entry count 0xFFFF standing for more (no ZIP64)",
       [] {
         std::string zip = testzip::Build(EmptyFiles(65536));
         // A count wrapped from 65,536 entries would be 0, so 0xFFFF passes only if it is taken as
         // the marker for a larger number, even with no ZIP64 record present.
         SetEntryCount(zip, 0xFFFF);
         return zip;
       },
       0, "", 0, std::nullopt},
  };
}

class DamagedDirectory : public testing::TestWithParam<Row> {};

// Runs list, test and extract on the same file. The exit code of extract is held to TestExit, so a
// row cannot let the two differ.
TEST_P(DamagedDirectory, ListTestAndExtractAgree) {
  const Row& row = GetParam();
  const TempFolder folder("dir"), temp("tmp");
  const std::string archive = folder / "crafted.zip";
  WriteFile(archive, row.Make());

  const RunResult list = RunOrvadeZip({"list", archive}, temp.Path());
  EXPECT_EQ(list.ExitCode, row.ListExit) << list.Err;
  const RunResult test = RunOrvadeZip({"test", archive}, temp.Path());
  EXPECT_EQ(test.ExitCode, row.TestExit) << test.Err;
  for (const RunResult* run : {&list, &test}) {
    if (*row.Message != '\0') {
      EXPECT_NE(run->Err.find(kNotZip), std::string::npos) << run->Err;
      EXPECT_NE(run->Err.find(row.Message), std::string::npos) << run->Err;
    } else {
      // A sound archive must leave stderr fully empty, so even a warning fails the row.
      EXPECT_EQ(run->Err, "");
    }
  }
  if (row.TestExit == 0) {
    EXPECT_NE(test.Out.find("entries OK"), std::string::npos) << test.Out;
  } else {
    EXPECT_EQ(test.Out.find("entries OK"), std::string::npos) << test.Out;
  }

  if (row.Written) {
    const std::string out = folder / "out";
    fs::create_directory(out);
    const RunResult extract = RunOrvadeZip({"extract", "-d", out, archive}, temp.Path());
    EXPECT_EQ(extract.ExitCode, row.TestExit) << extract.Err;
    if (*row.Message != '\0') {
      EXPECT_NE(extract.Err.find(row.Message), std::string::npos) << extract.Err;
    }
    std::vector<std::string> written = ListTree(out);
    // Directory listings come in no fixed order, so the result is sorted first. Written must
    // therefore be given in sorted order too.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, *row.Written);
  }
  EXPECT_TRUE(ListTree(temp.Path()).empty()) << "temporary files left behind";
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// two descriptions must not differ in punctuation alone. For example, "order, no overlap" becomes
// "order__no_overlap".
std::string RowName(const testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* c = info.param.What; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedDirectory, testing::ValuesIn(Rows()), RowName);

}  // namespace
