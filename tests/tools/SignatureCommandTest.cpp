// orvade-zip sign and verify: the publisher's detached signature, checked
// against openssl (each side verifies what the other signed), and every
// altered case refused with its exit code.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/tools/ToolRunner.h"

namespace tooltest {
namespace {

std::string KeysFile(const std::string& name) { return std::string(ORVADE_TEST_KEYS_DIR) + "/" + name; }

// openssl's own check of a signature file, as the operator could run it.
bool OpensslVerifies(const std::string& file, const std::string& signature) {
  const std::string command = "openssl dgst -sha256 -verify " + Quote(KeysFile("publisher.pub.pem")) + " -signature " +
                              Quote(signature) + " " + Quote(file) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

class SignatureCommand : public ::testing::Test {
protected:
  TempFolder folder{"sign"};
  // Both paths are built from the member above them, so the order of these three must stay. `Sign`
  // and `Verify` pass only the package; the tool finds the `.sig` name by itself.
  std::string package = folder / "file.zip";
  std::string signature = package + ".sig";

  // Puts the original package back, which is also why a test may call it again between cases.
  void SetUp() override { WriteFile(package, ReadFile(KeysFile("message.bin"))); }

  RunResult Sign(const std::string& key = KeysFile("publisher.pem")) {
    return RunOrvadeZip({"sign", "--key", key, package}, folder.Path());
  }
  RunResult Verify(const std::string& key = KeysFile("publisher.pub.pem")) {
    return RunOrvadeZip({"verify", "--key", key, package}, folder.Path());
  }
};

TEST_F(SignatureCommand, SignatureIsOpensslsFormAndVerifies) {
  const RunResult signing = Sign();
  EXPECT_EQ(signing.ExitCode, 0) << signing.Err;
  EXPECT_EQ(signing.Out, signature + ": signed\n");
  EXPECT_TRUE(OpensslVerifies(package, signature));
  const RunResult check = Verify();
  EXPECT_EQ(check.ExitCode, 0) << check.Err;
  EXPECT_EQ(check.Out, signature + ": signature OK\n");
}

TEST_F(SignatureCommand, VerifiesOpensslsSignature) {
  // This signature was made for `message.bin`, the same bytes that `SetUp` copied into the
  // package.
  WriteFile(signature, ReadFile(KeysFile("message.sig")));
  const RunResult check = Verify();
  EXPECT_EQ(check.ExitCode, 0) << check.Err;
}

TEST_F(SignatureCommand, AlteredCasesAreRefused) {
  const struct {
    const char* Name;
    // A plain function pointer is enough because the lambdas capture nothing; each receives both
    // paths and changes what it needs.
    void (*Alter)(const std::string& package, const std::string& signature);
  } cases[] = {
      {"no signature", [](const std::string&, const std::string& sig) { std::remove(sig.c_str()); }},
      {"a flipped byte in the package after signing",
       [](const std::string& pkg, const std::string&) {
         std::string bytes = ReadFile(pkg);
         // Flipping one bit keeps the length the same, so only the content can give the change
         // away.
         bytes[bytes.size() / 3] ^= 0x40;
         WriteFile(pkg, bytes);
       }},
      {"a truncated signature",
       [](const std::string&, const std::string& sig) {
         const std::string bytes = ReadFile(sig);
         // Removing the last three bytes leaves a signature whose encoded lengths no longer fit
         // the data.
         WriteFile(sig, bytes.substr(0, bytes.size() - 3));
       }},
      {"the signature of another package",
       [](const std::string& pkg, const std::string&) { WriteFile(pkg, ReadFile(pkg) + "another package"); }},
      {"a signature by a key of another curve",
       [](const std::string&, const std::string& sig) {
         WriteFile(sig, ReadFile(KeysFile("message.other-curve.sig")));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from the original package and a new signature. Signing has to succeed
    // first, so that the refusal afterwards can come only from the alteration.
    SetUp();
    ASSERT_EQ(Sign().ExitCode, 0);
    c.Alter(package, signature);
    const RunResult check = Verify();
    // Code 1 means that the signature was refused; an unusable key or command line gives 2, as the
    // tests below expect. Stdout must stay empty so that a refusal cannot be read as success.
    EXPECT_EQ(check.ExitCode, 1);
    EXPECT_EQ(check.Out, "");
    EXPECT_NE(check.Err.find("orvade-zip verify: "), std::string::npos) << check.Err;
  }
}

TEST_F(SignatureCommand, KeysOfAnotherCurveAreRefused) {
  const RunResult signing = Sign(KeysFile("other-curve.pem"));
  EXPECT_EQ(signing.ExitCode, 2);
  EXPECT_EQ(signing.Err, "orvade-zip sign: the key is not an ECDSA key on P-256 (prime256v1)\n");
  // A refused key must not leave a signature file behind.
  EXPECT_FALSE(fs::exists(signature));

  // A good signature is made first, so the key given to `Verify` is the only thing wrong.
  ASSERT_EQ(Sign().ExitCode, 0);
  const RunResult check = Verify(KeysFile("other-curve.pub.pem"));
  EXPECT_EQ(check.ExitCode, 2);
  EXPECT_EQ(check.Err,
            "orvade-zip verify: the key is an ECDSA key on another curve; packages are signed with P-256 "
            "(prime256v1)\n");
}

TEST_F(SignatureCommand, CommandLineMistakesAreUsageErrors) {
  // In order: no `--key`, a `--key` without its value, no package, and a misspelled option.
  const std::vector<std::vector<std::string>> lines = {
      {"sign", package}, {"verify", "--key"}, {"verify", "--key", "k.pem"}, {"sign", "--kye", "k.pem", package}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.size());
    EXPECT_EQ(RunOrvadeZip(line, folder.Path()).ExitCode, 2);
  }
}

}  // namespace
}  // namespace tooltest
