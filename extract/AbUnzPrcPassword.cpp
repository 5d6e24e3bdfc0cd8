#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrcRoads.h"
#include "support/AbExcept.h"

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

void EnsurePassword(TAbZipArchive& Archive, int& Count, bool& Abort) {
  if (Archive.Password().empty()) {
    RequestPassword(Archive, Abort);
    ++Count;
  }
  if (Archive.Password().empty()) throw EAbZipInvalidPassword();
}
