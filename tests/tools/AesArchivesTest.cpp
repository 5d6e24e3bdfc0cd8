// AES-encrypted archives written during the test by 7-Zip, extracted by
// orvade-zip over older copies of their files: sound ones replace them, a
// wrong password or altered data (a flipped byte in the encrypted data or in
// the authentication code) leaves them as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/tools/ToolRunner.h"

namespace {

using namespace tooltest;

const char* const kPassword = "Senha do pacote";

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t Get(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}
void Set(std::string& bytes, size_t at, int width, uint32_t value) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The first entry's data (salt, verifier, encrypted data, code) in an
// archive whose first local header is at 0 and carries the sizes.
size_t DataStart(const std::string& zip) { return 30 + Get(zip, 26, 2) + Get(zip, 28, 2); }
size_t PackedSize(const std::string& zip) { return Get(zip, 18, 4); }

// Every 0x9901 field of the archive (local and central) made AE-1 with the
// entry's CRC-32 stored, as other writers make them.
void MakeAe1(std::string& zip, uint32_t crc) {
  for (size_t at = zip.find("\x01\x99"); at != std::string::npos; at = zip.find("\x01\x99", at + 1)) {
    if (zip.compare(at + 6, 2, "AE") != 0) continue;
    Set(zip, at + 4, 2, 1);
  }
  Set(zip, 14, 4, crc);  // the first local header
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 1))
    if (Get(zip, at + 42, 4) == 0) Set(zip, at + 16, 4, crc);
}

// CRC-32 of the text, for the AE-1 row.
uint32_t Crc32Of(const std::string& text) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : text) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string Text() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "linha " + std::to_string(i) + " do arquivo\n";
  return text;
}

// The text followed by 3 MiB that do not compress: an entry whose data is
// decrypted ahead on a second thread.
std::string LargeText() {
  std::string text = Text();
  uint32_t state = 12345;
  for (int i = 0; i < 3 << 20; ++i) {
    state = state * 1664525u + 1013904223u;
    text += static_cast<char>(state >> 24);
  }
  return text;
}

struct Row {
  const char* What;
  const char* Options;  // 7zz options besides the password
  const char* Password;
  std::function<void(std::string&)> Alter;  // applied to the written archive
  int ExitCode;
  const char* Message;  // on stderr; "" for none
  bool Large = false;   // LargeText instead of Text
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.What; }

std::vector<Row> Rows() {
  const auto none = [](std::string&) {};
  return {
      {"AES-256, Deflate", "-mem=AES256", kPassword, none, 0, ""},
      {"AES-128, Deflate", "-mem=AES128", kPassword, none, 0, ""},
      {"AES-192, Deflate64", "-mem=AES192 -mm=Deflate64", kPassword, none, 0, ""},
      {"AES-256, Deflate64", "-mem=AES256 -mm=Deflate64", kPassword, none, 0, ""},
      {"AES-256, stored", "-mem=AES256 -mx0", kPassword, none, 0, ""},
      {"AE-1: the CRC-32 kept beside the code", "-mem=AES256", kPassword,
       [](std::string& zip) { MakeAe1(zip, Crc32Of(Text())); }, 0, ""},
      {"wrong password", "-mem=AES256", "not the password", none, 1, "wrong password"},
      {"flipped byte in the encrypted data", "-mem=AES256", kPassword,
       [](std::string& zip) { zip[DataStart(zip) + 16 + 2 + 100] ^= 0x01; }, 1, "authentication code"},
      {"flipped byte in the authentication code", "-mem=AES256", kPassword,
       [](std::string& zip) { zip[DataStart(zip) + PackedSize(zip) - 3] ^= 0x40; }, 1, "authentication code"},
      {"flipped byte in the code of AES-128 stored data", "-mem=AES128 -mx0", kPassword,
       [](std::string& zip) { zip[DataStart(zip) + PackedSize(zip) - 1] ^= 0x01; }, 1, "authentication code"},
      {"large, Deflate", "-mem=AES256", kPassword, none, 0, "", true},
      {"large, stored", "-mem=AES256 -mx0", kPassword, none, 0, "", true},
      {"large, flipped byte in the last of the encrypted data", "-mem=AES256", kPassword,
       [](std::string& zip) { zip[DataStart(zip) + PackedSize(zip) - 10 - 1] ^= 0x01; }, 1, "authentication code",
       true},
      {"large, flipped byte in the code", "-mem=AES256 -mx0", kPassword,
       [](std::string& zip) { zip[DataStart(zip) + PackedSize(zip) - 5] ^= 0x01; }, 1, "authentication code", true},
  };
}

class AesArchive : public ::testing::TestWithParam<Row> {};

TEST_P(AesArchive, ReplacesTheTargetOnlyWhenSound) {
  if (Shell("command -v 7zz >/dev/null 2>&1") != 0) GTEST_SKIP() << "7zz is needed";
  const Row& row = GetParam();
  const TempFolder dir("aes");
  const TempFolder temp("aes-temp");
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  const std::string text = row.Large ? LargeText() : Text();
  WriteFile(dir / "in/texto.txt", text);
  WriteFile(dir / "out/texto.txt", std::string("the old file"));
  ASSERT_EQ(Shell("cd " + Quote(dir / "in") + " && 7zz a -tzip " + row.Options + " -p" + Quote(kPassword) +
                  " ../a.zip texto.txt >/dev/null"),
            0);
  std::string zip = ReadFile(dir / "a.zip");
  row.Alter(zip);
  WriteFile(dir / "a.zip", zip);

  const RunResult list = RunOrvadeZip({"list", dir / "a.zip"}, temp.Path());
  EXPECT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_NE(list.Out.find("AES-"), std::string::npos) << list.Out;
  const RunResult run =
      RunOrvadeZip({"extract", "-o", "-p", row.Password, "-d", dir / "out", dir / "a.zip"}, temp.Path());
  EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Err;
  if (*row.Message != '\0') {
    EXPECT_NE(run.Err.find(row.Message), std::string::npos) << run.Err;
  }
  EXPECT_EQ(ReadFile(dir / "out/texto.txt"), row.ExitCode == 0 ? text : std::string("the old file"));
  EXPECT_EQ(ListTree(dir / "out"), std::vector<std::string>{"texto.txt"});
}

INSTANTIATE_TEST_SUITE_P(SevenZip, AesArchive, ::testing::ValuesIn(Rows()));

}  // namespace
