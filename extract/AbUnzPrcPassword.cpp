#include <algorithm>

#include "archive/AbZipTyp.h"
#include "cipher/AbPasswordAttempts.h"
#include "extract/AbUnzPrcRoads.h"
#include "support/AbExcept.h"

namespace {

// Asks OnNeedPassword for a new password; an empty answer sets Abort.
void RequestPassword(TAbZipArchive& Archive, bool& Abort) {
  std::string newPassword = Archive.Password();
  Abort = false;
  if (!Archive.OnNeedPassword) return;  // the next attempt uses the same password
  Archive.OnNeedPassword(&Archive, newPassword);
  if (newPassword.empty())
    Abort = true;
  else
    Archive.SetPassword(newPassword);
}

// Makes sure the archive has a password (asking once when it has none);
// raises EAbZipInvalidPassword when it is still empty.
void EnsurePassword(TAbZipArchive& Archive, int& Count, bool& Abort) {
  if (Archive.Password().empty()) {
    RequestPassword(Archive, Abort);
    ++Count;
  }
  if (Archive.Password().empty()) throw EAbZipInvalidPassword();
}

// The question asked when there was no password counts as one of the
// retries. The stored road tries the header once more than the retries left
// and asks only between attempts; the decoding roads try it as often as the
// retries left (at least once) and ask after every failed attempt.
TAbPasswordAttempts AttemptsOf(TAbPasswordRoad Road, int Retries, int Asked) {
  if (Road == TAbPasswordRoad::Stored) return {std::max(1, Retries - Asked + 1), false};
  return {std::max(1, Retries - Asked), true};
}

}  // namespace

void TryArchivePasswords(TAbZipArchive& Archive, TAbPasswordRoad Road,
                         const std::function<bool(const std::string& Password)>& Try) {
  int asked = 0;
  bool abort = false;
  EnsurePassword(Archive, asked, abort);
  if (abort) throw EAbUserAbort();
  const bool opened = TryPasswords(
      AttemptsOf(Road, Archive.PasswordRetries(), asked), [&] { return Try(Archive.Password()); },
      [&] {
        RequestPassword(Archive, abort);
        if (abort) throw EAbUserAbort();
      });
  if (!opened) throw EAbZipInvalidPassword();
}
