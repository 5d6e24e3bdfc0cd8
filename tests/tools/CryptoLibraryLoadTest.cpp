// libcrypto is loaded by the first cryptography a run asks for, not at start:
// glibc's loader reports each library it maps (LD_DEBUG=files), so a run that
// decrypts no AES entry and checks no signature shows no libcrypto at all.
// Where the library cannot be loaded (an empty file mounted over it in a
// mount namespace of the test's own), such runs still succeed, and those that
// need it fail with the library's name.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/tools/ToolRunner.h"

namespace tooltest {
namespace {

const char* const kPassword = "Senha do pacote";

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string KeysFile(const std::string& name) { return std::string(ORVADE_TEST_KEYS_DIR) + "/" + name; }

// One archive of each kind of entry, and a signed package, in one folder.
class CryptoLibraryLoad : public ::testing::Test {
protected:
  TempFolder folder{"crypto-load"};
  TempFolder temp{"crypto-load-temp"};

  void SetUp() override {
    if (Shell("command -v 7zz >/dev/null 2>&1 && command -v zip >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "7zz and zip are needed";
    fs::create_directories(folder / "in");
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "linha " + std::to_string(i) + "\n";
    WriteFile(folder / "in/texto.txt", text);
    const std::string in = "cd " + Quote(folder / "in") + " && ";
    ASSERT_EQ(Shell(in + "zip -q ../plain.zip texto.txt"), 0);
    ASSERT_EQ(Shell(in + "zip -q -P " + Quote(kPassword) + " ../zipcrypto.zip texto.txt"), 0);
    ASSERT_EQ(Shell(in + "7zz a -tzip -mem=AES256 -p" + Quote(kPassword) + " ../aes.zip texto.txt >/dev/null"), 0);
    WriteFile(folder / "file.zip", ReadFile(KeysFile("message.bin")));
    WriteFile(folder / "file.zip.sig", ReadFile(KeysFile("message.sig")));
  }

  std::vector<std::string> Extract(const std::string& archive, const std::string& out) {
    return {"extract", "-o", "-p", kPassword, "-d", folder / out, folder / archive};
  }
  std::vector<std::string> Verify() { return {"verify", "--key", KeysFile("publisher.pub.pem"), folder / "file.zip"}; }
};

struct Row {
  const char* What;
  std::vector<std::string> Args;
  bool NeedsCrypto;
};

TEST_F(CryptoLibraryLoad, OnlyRunsThatDecryptAesOrCheckSignaturesMapIt) {
  const std::vector<Row> rows = {
      {"help", {"--help"}, false},
      {"listing of AES entries", {"list", folder / "aes.zip"}, false},
      {"extraction of plain entries", Extract("plain.zip", "plain"), false},
      {"extraction of ZIP-encrypted entries", Extract("zipcrypto.zip", "zipcrypto"), false},
      {"extraction of AES entries", Extract("aes.zip", "aes"), true},
      {"test of AES entries", {"test", "-p", kPassword, folder / "aes.zip"}, true},
      {"signature check", Verify(), true},
  };
  for (const Row& run : rows) {
    SCOPED_TRACE(run.What);
    const RunResult result = RunOrvadeZip(run.Args, temp.Path(), "LD_DEBUG=files");
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err.find("file=libcrypto") != std::string::npos, run.NeedsCrypto) << result.Err;
  }
}

TEST_F(CryptoLibraryLoad, WithoutTheLibraryOnlyRunsThatNeedItFailAndNameIt) {
  // The file the loader would map for "libcrypto.so.3", hidden in a mount
  // namespace of this test's own.
  const TempFolder capture("crypto-load-capture");
  if (Shell("ldconfig -p | awk '/libcrypto\\.so\\.3 .*x86-64/ {print $NF; exit}' >" + Quote(capture / "path")) != 0)
    GTEST_SKIP() << "ldconfig cannot name the library";
  std::string library = ReadFile(capture / "path");
  while (!library.empty() && library.back() == '\n') library.pop_back();
  if (library.empty()) GTEST_SKIP() << "no libcrypto.so.3 known to the loader";
  if (Shell("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace to be had (root is needed)";
  WriteFile(capture / "empty", std::string());
  fs::create_directories(folder / "aes");
  WriteFile(folder / "aes/texto.txt", std::string("the old file"));

  struct Case {
    const char* What;
    std::vector<std::string> Args;
    int ExitCode;
    const char* Message;  // on stderr; "" for none
  };
  const std::vector<Case> cases = {
      {"extraction of plain entries", Extract("plain.zip", "plain"), 0, ""},
      {"extraction of ZIP-encrypted entries", Extract("zipcrypto.zip", "zipcrypto"), 0, ""},
      {"extraction of AES entries", Extract("aes.zip", "aes"), 1,
       "texto.txt: cryptography: OpenSSL's library libcrypto.so.3 cannot be loaded"},
      {"signature check", Verify(), 2,
       "orvade-zip verify: cryptography: OpenSSL's library libcrypto.so.3 cannot be loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Inside the namespace: the empty file over the library, then the run.
    std::string inside = "mount --bind " + Quote(capture / "empty") + " " + Quote(library) +
                         " && exec env -u ORVADE_ZIP_PASSWORD TMPDIR=" + Quote(temp.Path()) + " " +
                         Quote(std::string(ORVADE_BIN_DIR) + "/orvade-zip");
    for (const std::string& arg : c.Args) inside.append(" ").append(Quote(arg));
    std::string command = "unshare -m sh -c ";
    command.append(Quote(inside)).append(" </dev/null >").append(Quote(capture / "out"));
    command.append(" 2>").append(Quote(capture / "err"));
    const int exitCode = Shell(command);
    const std::string err = ReadFile(capture / "err");
    EXPECT_EQ(exitCode, c.ExitCode) << err;
    if (*c.Message) {
      EXPECT_NE(err.find(c.Message), std::string::npos) << err;
    }
  }
  // The AES entry that could not be decrypted left the old file as it was.
  EXPECT_EQ(ReadFile(folder / "aes/texto.txt"), "the old file");
}

}  // namespace
}  // namespace tooltest
