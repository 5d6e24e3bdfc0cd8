// ZIP64 archives made during the test by real tools (Info-ZIP's zip, Python's
// zipfile, 7-Zip), read through orvade-zip list, test and extract; then the
// same archives with damaged ZIP64 records, each refused with its reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;

bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Random bytes that no compressor shrinks, so that a 64 KiB split cuts them.
std::string RandomBytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

struct MadeArchive {
  const char* What;
  const char* Program;                                       // the tool the recipe needs
  const char* Recipe;                                        // run in the input folder; writes ../out.zip
  std::vector<std::pair<std::string, std::string>> Entries;  // name, input file it holds
};

void PrintTo(const MadeArchive& row, std::ostream* out) { *out << row.What; }

const char* const kPythonForceZip64 =
    "python3 -c \"import zipfile\n"
    "with zipfile.ZipFile('../out.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "  for n in ('a.bin', 'b.txt'):\n"
    "    with z.open(n, 'w', force_zip64=True) as f: f.write(open(n, 'rb').read())\"";

std::vector<MadeArchive> MadeArchives() {
  const std::vector<std::pair<std::string, std::string>> both = {{"a.bin", "a.bin"}, {"b.txt", "b.txt"}};
  return {
      {"zip reading a pipe (ZIP64 end records, 8-byte descriptor)",
       "zip",
       "cat a.bin | zip -q ../out.zip -",
       {{"-", "a.bin"}}},
      {"zip -fz (ZIP64 extra fields in every header)", "zip", "zip -q -fz ../out.zip a.bin b.txt", both},
      {"zip -fz -s 64k (a spanned ZIP64 set)", "zip", "zip -q -fz -s 64k ../out.zip a.bin b.txt", both},
      {"Python force_zip64 (ZIP64 in the local headers only)", "python3", kPythonForceZip64, both},
  };
}

class Zip64MadeArchive : public ::testing::TestWithParam<MadeArchive> {};

TEST_P(Zip64MadeArchive, IsListedTestedAndExtracted) {
  const MadeArchive& row = GetParam();
  if (!HaveProgram(row.Program)) GTEST_SKIP() << row.Program << " is needed";
  const TempFolder dir("zip64");
  const TempFolder temp("zip64-temp");
  fs::create_directories(dir / "in");
  WriteFile(dir / "in/a.bin", RandomBytes(200000, 5));
  WriteFile(dir / "in/b.txt", std::string(3000, 'b'));
  ASSERT_EQ(Shell("cd " + Quote(dir / "in") + " && " + row.Recipe), 0);
  const std::string archive = dir / "out.zip";

  const RunResult list = RunOrvadeZip({"list", archive}, temp.Path());
  ASSERT_EQ(list.ExitCode, 0) << list.Err;
  for (const auto& [name, input] : row.Entries) {
    const std::string size = std::to_string(ReadFile(dir / ("in/" + input)).size());
    EXPECT_NE(list.Out.find(size), std::string::npos) << list.Out;
  }
  const RunResult test = RunOrvadeZip({"test", archive}, temp.Path());
  EXPECT_EQ(test.ExitCode, 0) << test.Err;
  const RunResult extract = RunOrvadeZip({"extract", "-d", dir / "out", archive}, temp.Path());
  ASSERT_EQ(extract.ExitCode, 0) << extract.Err;
  for (const auto& [name, input] : row.Entries)
    EXPECT_EQ(ReadFile(dir / ("out/" + name)), ReadFile(dir / ("in/" + input))) << name;
}

INSTANTIATE_TEST_SUITE_P(RealTools, Zip64MadeArchive, ::testing::ValuesIn(MadeArchives()));

// More entries than the end record's 16-bit counts hold: Python writes the
// ZIP64 end records with the real count.
TEST(Zip64ManyEntries, AllEntriesOfAZip64DirectoryAreRead) {
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is needed";
  const TempFolder dir("zip64-many");
  const TempFolder temp("zip64-many-temp");
  constexpr int kCount = 70000;
  ASSERT_EQ(Shell("cd " + Quote(dir.Path()) +
                  " && python3 -c \"import zipfile\n"
                  "with zipfile.ZipFile('many.zip', 'w') as z:\n"
                  "  for i in range(" +
                  std::to_string(kCount) + "): z.writestr('f%05d' % i, str(i))\""),
            0);
  const RunResult test = RunOrvadeZip({"test", dir / "many.zip"}, temp.Path());
  EXPECT_EQ(test.ExitCode, 0) << test.Err;
  EXPECT_NE(test.Out.find(std::to_string(kCount) + " entries OK"), std::string::npos) << test.Out;
}

// ---- damaged ZIP64 records ------------------------------------------------------

uint64_t Get(const std::string& bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}
void Set(std::string& bytes, size_t at, int width, uint64_t value) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
size_t Find(const std::string& bytes, const char* signature) { return bytes.rfind(signature, std::string::npos, 4); }
size_t Zip64EndRecord(const std::string& zip) { return Find(zip, "PK\x06\x06"); }
size_t Locator(const std::string& zip) { return Find(zip, "PK\x06\x07"); }
size_t FirstCentralHeader(const std::string& zip) { return Get(zip, Zip64EndRecord(zip) + 48, 8); }
// The first value of the ZIP64 extra field of the header at Header, whose
// fixed part is FixedSize bytes (zip -fz puts the uncompressed size there and
// marks the 32-bit field).
size_t Zip64Value(const std::string& zip, size_t Header, size_t FixedSize) {
  const size_t nameLength = Get(zip, Header + FixedSize - (FixedSize == 46 ? 18 : 4), 2);
  size_t at = Header + FixedSize + nameLength;
  while (Get(zip, at, 2) != 0x0001) at += 4 + Get(zip, at + 2, 2);
  return at + 4;
}

struct Damage {
  const char* What;
  std::function<void(std::string&)> Apply;
  int TestExit;
  const char* Message;  // on stderr of test
};

void PrintTo(const Damage& row, std::ostream* out) { *out << row.What; }

std::vector<Damage> Damages() {
  return {
      {"sound", [](std::string&) {}, 0, ""},
      {"ZIP64 entry count above the records found",
       [](std::string& zip) {
         Set(zip, Zip64EndRecord(zip) + 24, 8, 3);
         Set(zip, Zip64EndRecord(zip) + 32, 8, 3);
         Set(zip, zip.size() - 22 + 8, 2, 0xFFFF);  // the end record defers to it
         Set(zip, zip.size() - 22 + 10, 2, 0xFFFF);
       },
       2, "the end record counts 3 entries, the central directory holds 2"},
      {"ZIP64 directory size disagreeing", [](std::string& zip) { Set(zip, Zip64EndRecord(zip) + 40, 8, 1 << 20); }, 2,
       "the end record disagrees with the ZIP64 end record"},
      {"ZIP64 directory offset past its end",
       [](std::string& zip) {
         const size_t end = Zip64EndRecord(zip);
         Set(zip, end + 48, 8, uint64_t{1} << 40);
         Set(zip, zip.size() - 22 + 16, 4, 0xFFFFFFFF);  // the end record defers to it
       },
       2, "lies beyond the end record"},
      {"locator pointing beside the ZIP64 end record",
       [](std::string& zip) { Set(zip, Locator(zip) + 8, 8, Get(zip, Locator(zip) + 8, 8) - 1); }, 2,
       "no ZIP64 end record where its locator points"},
      {"locator pointing past itself", [](std::string& zip) { Set(zip, Locator(zip) + 8, 8, zip.size()); }, 2,
       "lies beyond its locator"},
      {"marked size missing from the ZIP64 extra field",
       [](std::string& zip) { Set(zip, FirstCentralHeader(zip) + 20, 4, 0xFFFFFFFF); }, 2,
       "lacks a value that its header marks"},
      // The 32-bit field holds the marker; the ZIP64 value is 4 GiB more than
      // the data: a reader that kept 32 bits would find the sizes equal.
      {"ZIP64 uncompressed size 4 GiB above the data",
       [](std::string& zip) {
         for (const size_t at : {Zip64Value(zip, FirstCentralHeader(zip), 46), Zip64Value(zip, 0, 30)})
           Set(zip, at, 8, Get(zip, at, 8) + (uint64_t{1} << 32));
       },
       1, "output shorter than the declared uncompressed size"},
      {"ZIP64 offsets making two entries share their data",
       [](std::string& zip) {
         // The second entry's local header offset (not marked) set to the first's.
         const size_t first = FirstCentralHeader(zip);
         const size_t second = first + 46 + Get(zip, first + 28, 2) + Get(zip, first + 30, 2) + Get(zip, first + 32, 2);
         Set(zip, second + 42, 4, 0);
       },
       2, "overlapped entries"},
  };
}

class Zip64Damage : public ::testing::TestWithParam<Damage> {};

TEST_P(Zip64Damage, IsRefusedWithItsReason) {
  if (!HaveProgram("zip")) GTEST_SKIP() << "zip is needed";
  const Damage& row = GetParam();
  const TempFolder dir("zip64-damage");
  const TempFolder temp("zip64-damage-temp");
  fs::create_directories(dir / "in");
  WriteFile(dir / "in/a.bin", RandomBytes(3000, 9));
  WriteFile(dir / "in/b.txt", std::string(300, 'b'));
  ASSERT_EQ(Shell("cd " + Quote(dir / "in") + " && zip -q -fz ../sound.zip b.txt a.bin"), 0);
  std::string zip = ReadFile(dir / "sound.zip");
  ASSERT_NE(Zip64EndRecord(zip), std::string::npos);
  row.Apply(zip);
  WriteFile(dir / "damaged.zip", zip);

  const RunResult test = RunOrvadeZip({"test", dir / "damaged.zip"}, temp.Path());
  EXPECT_EQ(test.ExitCode, row.TestExit) << test.Err;
  if (*row.Message != '\0') {
    EXPECT_NE(test.Err.find(row.Message), std::string::npos) << test.Err;
  }
}

INSTANTIATE_TEST_SUITE_P(ZipFz, Zip64Damage, ::testing::ValuesIn(Damages()));

// An entry of more than 4 GiB (a sparse file, never kept), compressed by 7-Zip
// into ZIP64 records; tested without writing it out. Slow (tens of seconds):
// the test carries the CTest label "large".
TEST(Zip64LargeEntry, EntryOfMoreThan4GiBIsListedAndTested) {
  if (!HaveProgram("7zz")) GTEST_SKIP() << "7zz is needed";
  const TempFolder dir("zip64-large");
  const TempFolder temp("zip64-large-temp");
  constexpr uint64_t kSize = (uint64_t{1} << 32) + 1;
  ASSERT_EQ(Shell("cd " + Quote(dir.Path()) + " && truncate -s " + std::to_string(kSize) +
                  " big && 7zz a -tzip -mx1 big.zip big >/dev/null && rm big"),
            0);
  const RunResult list = RunOrvadeZip({"list", dir / "big.zip"}, temp.Path());
  ASSERT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_NE(list.Out.find(std::to_string(kSize)), std::string::npos) << list.Out;
  const RunResult test = RunOrvadeZip({"test", dir / "big.zip"}, temp.Path());
  EXPECT_EQ(test.ExitCode, 0) << test.Err;
}

}  // namespace
