#include "tools/orvade-zip/cli_messages.h"

#include "support/AbExcept.h"
#include "support/AbUtils.h"

namespace {

int CodeOf(const std::exception& Error) {
  const auto* archiveError = dynamic_cast<const EAbException*>(&Error);
  return archiveError != nullptr ? archiveError->ErrorCode : -1;
}

std::string Beside(const std::string& Friendly, const std::string& EngineText) {
  return Friendly + " (" + EngineText + ")";
}

}  // namespace

std::string OpenFailureText(const std::exception& Error, const std::string& FullName) {
  const std::string engineText = Error.what();
  // Only the bare table texts are terse; a damaged-directory report that
  // carries its reason already says what is wrong.
  if (dynamic_cast<const EAbBadStream*>(&Error) != nullptr && SizeOfFile(FullName) == 0)
    return Beside("empty file, not an archive", engineText);
  if (CodeOf(Error) == AbUnhandledFileType)
    return Beside("end of central directory not found: not a ZIP archive, or truncated", engineText);
  if (CodeOf(Error) == AbZipInvalidFile && engineText == MessageForCode(AbZipInvalidFile))
    return Beside("damaged archive: no central directory record where the end record points", engineText);
  return engineText;
}

bool IsPasswordFailureCode(int ErrorClass, int ErrorCode) {
  return ErrorClass == ecQuillora && ErrorCode == AbInvalidPassword;
}

bool IsPasswordFailure(const std::exception& Error) {
  return dynamic_cast<const EAbZipInvalidPassword*>(&Error) != nullptr;
}

std::string PasswordRequiredText() { return "password required (give it with -p PASSWORD or in ORVADE_ZIP_PASSWORD)"; }
