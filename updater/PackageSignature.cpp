/*
 * Opens an update package and decides whether its detached signature lets it through. The caller
 * gets a stream from OpenHeldPackage and passes that same stream to SignatureRefusal, which reads
 * the signature file, hashes the package and checks the two against the publisher's key. A refusal
 * comes back as text to show, while an empty text means the package may be extracted.
 */
#include "updater/PackageSignature.h"

#include <exception>

#include "updater/Messages.h"
#include "platform/FileSystem.h"
#include "support/AbExcept.h"

namespace {

// A DER P-256 signature takes at most 72 bytes; a longer file is no
// signature, and is not read further.
constexpr int32_t kLongestSignature = 4096;

// The signature's bytes; an empty text with `problem` set when they cannot be
// read whole.
std::string ReadSignature(const std::string& file, std::string& problem) {
  if (NameKindOf(file) == TNameKind::Folder) {
    problem = msg::AssinaturaEhPasta;
    return {};
  }
  try {
    TFileStream stream(file, fmOpenRead | fmShareDenyWrite);
    const int64_t size = stream.Size();
    // A 71-byte file gets a 71-byte buffer; a size of 0, below 0 or from 4096 up gets 4096 bytes.
    std::string bytes(static_cast<size_t>(size > 0 && size < kLongestSignature ? size : kLongestSignature), '\0');
    const int32_t got = stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (size < 0 || (size < kLongestSignature && got != size)) {
      problem = msg::AssinaturaIncompleta;
      return {};
    }
    bytes.resize(static_cast<size_t>(got));
    return bytes;
  } catch (const std::exception& e) {
    problem = e.what();
    return {};
  }
}

}  // namespace

std::unique_ptr<TStream> OpenHeldPackage(const std::string& package) {
  if (!FileExists(package)) throw EAbFileNotFound();
  return std::make_unique<TFileStream>(package, fmOpenRead | fmShareDenyWrite);
}

std::string SignatureRefusal(const TP256PublicKey& publisherKey, TStream& package, const std::string& packageName,
                             const std::string& signatureFile) {
  if (NameKindOf(signatureFile) == TNameKind::Missing) return msg::PacoteNaoAssinado(signatureFile);
  std::string problem;
  const std::string signature = ReadSignature(signatureFile, problem);
  if (!problem.empty()) return msg::AssinaturaIlegivel(signatureFile, problem);
  // Hashing moves the stream's position, so a match is followed by a rewind for the extraction; a
  // refusal leaves the position where it is.
  if (!VerifyP256Signature(publisherKey, Sha256OfStream(package), signature))
    return msg::AssinaturaNaoConfere(signatureFile, packageName);
  package.Seek(0, soFromBeginning);
  return {};
}
