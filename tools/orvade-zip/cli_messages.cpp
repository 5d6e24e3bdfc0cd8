#include "tools/orvade-zip/cli_messages.h"

#include "support/AbConst.h"
#include "support/AbUtils.h"

namespace {

int CodeOf(const std::exception& Error) {
  const auto* archiveError = dynamic_cast<const EAbException*>(&Error);
  return archiveError != nullptr ? archiveError->ErrorCode : -1;
}

// The engine's text on one line: a wrapped cause follows its error after a
// line break, which becomes ": ".
std::string OneLine(std::string Text) {
  for (size_t at = Text.find("\r\n"); at != std::string::npos; at = Text.find("\r\n", at)) Text.replace(at, 2, ": ");
  return Text;
}

// The engine's text without its internal cause: plain texts such as
// "Error Moving File A to B" are already the user's words.
std::string WithoutInternalCause(const std::string& Text) {
  std::string shown = OneLine(Text);
  const size_t cause = shown.find(" (Internal cause: ");
  if (cause != std::string::npos) shown.erase(cause);
  return shown;
}

std::string WithEngineText(const std::string& Own, const std::string& EngineText, bool Verbose) {
  if (!Verbose || EngineText.empty() || Own == OneLine(EngineText)) return Own;
  return Own + " [engine: " + OneLine(EngineText) + "]";
}

// The method that the engine's text names after "unsupported compression
// method" (": bzip2 (12)", ": strong encryption"), or nothing.
std::string MethodNamed(const std::string& EngineText) {
  static const std::string kUnsupported = "unsupported compression method";
  const size_t at = EngineText.find(kUnsupported);
  if (at == std::string::npos) return {};
  const std::string rest = EngineText.substr(at + kUnsupported.size());
  return rest.rfind(": ", 0) == 0 ? rest : std::string();
}

}  // namespace

std::string OpenFailureText(const std::exception& Error, const std::string& FullName, bool Verbose) {
  const std::string engineText = Error.what();
  std::string own = WithoutInternalCause(engineText);
  // Only the bare table texts are terse; a damaged-directory report that
  // carries its reason already says what is wrong.
  if (dynamic_cast<const EAbBadStream*>(&Error) != nullptr && SizeOfFile(FullName) == 0)
    own = "empty file, not an archive";
  else if (CodeOf(Error) == AbUnhandledFileType)
    own = "not a ZIP archive, or truncated: end of central directory not found";
  else if (CodeOf(Error) == AbZipInvalidFile && engineText == MessageForCode(AbZipInvalidFile))
    own = "damaged archive: no central directory record where the end record points (Invalid file - not a PKZip file)";
  return WithEngineText(own, engineText, Verbose);
}

std::string EntryFailureText(const TAbItemFailure& Failure, bool PasswordGiven, bool Verbose) {
  const std::string& engineText = Failure.Text;
  std::string own;
  if (Failure.Kind == TAbFailureKind::Password)
    own = PasswordGiven ? "wrong password" : PasswordRequiredText();
  else if (Failure.Kind == TAbFailureKind::CorruptData)
    own = "corrupted compressed data (inflate error)";
  else if (Failure.ErrorClass == ecQuillora && Failure.ErrorCode == AbZipBadCRC)
    own = "bad CRC: the data is damaged";
  else if (Failure.ErrorClass == ecQuillora && Failure.ErrorCode == AbUnknownCompressionMethod)
    own = "unsupported compression method" + MethodNamed(WithoutInternalCause(engineText));
  else
    own = WithoutInternalCause(engineText);
  return WithEngineText(own, engineText, Verbose);
}

std::string PasswordRequiredText() { return "password required (give it with -p PASSWORD or in ORVADE_ZIP_PASSWORD)"; }
