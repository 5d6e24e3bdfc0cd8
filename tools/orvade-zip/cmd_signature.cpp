// orvade-zip sign --key PRIVATE.pem ARCHIVE: writes ARCHIVE.sig, the
// publisher's detached signature (ECDSA P-256 over SHA-256 of the whole file,
// DER), the one the updater programs built with the matching public key ask
// for. orvade-zip verify --key PUBLIC.pem ARCHIVE checks one.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/CryptoSignature.h"
#include "platform/Stream.h"
#include "tools/orvade-zip/Commands.h"
#include "tools/orvade-zip/cli_display.h"
#include "tools/orvade-zip/cli_help.h"
#include "tools/orvade-zip/cli_session.h"

namespace {

struct SignatureArguments {
  std::string Key;
  std::string Archive;
};

// "--key FILE" (or "--key=FILE") and one ARCHIVE; -1 when they are all
// there, else the exit code (help printed, or a usage error).
int ParseArguments(const char* command, int argc, char** argv, SignatureArguments& out) {
  const std::string name = command;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (IsHelpOption(arg)) return PrintCommandHelp(name);
    if (arg == "--key") {
      if (i + 1 == argc) return UsageError(name + ": --key needs a FILE");
      out.Key = argv[++i];
    } else if (arg.rfind("--key=", 0) == 0) {
      out.Key = arg.substr(6);
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError(name + ": unknown option '" + arg + "'");
    } else if (!out.Archive.empty()) {
      return UsageError(name + ": only one ARCHIVE may be given");
    } else {
      out.Archive = arg;
    }
  }
  if (out.Key.empty()) return UsageError(name + ": --key FILE missing");
  if (out.Archive.empty()) return UsageError(name + ": ARCHIVE missing");
  return -1;
}

// The whole of a small file (a key, a signature).
std::string ReadSmallFile(const std::string& name) {
  TFileStream file(name, fmOpenRead | fmShareDenyWrite);
  std::string bytes;
  char buffer[4096];
  for (int32_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > (1 << 20)) throw EKeyError(name + " is too long for a key or a signature");
  }
  return bytes;
}

TSha256Digest DigestOf(const std::string& archive) {
  TFileStream file(archive, fmOpenRead | fmShareDenyWrite);
  return Sha256OfStream(file);
}

int Failure(const char* command, const std::string& text, int code) {
  std::fprintf(stderr, "orvade-zip %s: %s\n", command, Printable(text).c_str());
  return code;
}

}  // namespace

int RunSign(int argc, char** argv) {
  SignatureArguments args;
  if (const int code = ParseArguments("sign", argc, argv, args); code >= 0) return code;
  const std::string signatureFile = args.Archive + ".sig";
  std::string signature;
  try {
    const std::string key = ReadSmallFile(args.Key);
    signature = SignP256(key, DigestOf(args.Archive));
  } catch (const std::exception& e) {
    return Failure("sign", e.what(), 2);
  }
  try {
    TFileStream out(signatureFile, fmCreate);
    out.WriteBuffer(signature.data(), static_cast<int32_t>(signature.size()));
  } catch (const std::exception& e) {
    return Failure("sign", e.what(), 2);
  }
  std::printf("%s: signed\n", Printable(signatureFile).c_str());
  return 0;
}

int RunVerify(int argc, char** argv) {
  SignatureArguments args;
  if (const int code = ParseArguments("verify", argc, argv, args); code >= 0) return code;
  const std::string signatureFile = args.Archive + ".sig";
  TP256PublicKey key;
  TSha256Digest digest;
  try {
    key = P256PublicKeyFromPem(ReadSmallFile(args.Key));
    digest = DigestOf(args.Archive);
  } catch (const std::exception& e) {
    return Failure("verify", e.what(), 2);
  }
  try {
    if (!VerifyP256Signature(key, digest, ReadSmallFile(signatureFile)))
      return Failure("verify", signatureFile + ": the signature does not match " + args.Archive + " and this key", 1);
  } catch (const std::exception& e) {
    return Failure("verify", e.what(), 1);
  }
  std::printf("%s: signature OK\n", Printable(signatureFile).c_str());
  return 0;
}
