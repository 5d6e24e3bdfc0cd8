// Small questions the archive code asks the host system.
#include "archive/AbArcTypHost.h"

#include "platform/MessageBox.h"

#ifdef _WIN32
#include <windows.h>
#endif

bool FileApisUseAnsi() {
#ifdef _WIN32
  return AreFileApisANSI() != FALSE;
#else
  return true;
#endif
}

bool AskOkCancel(const std::string& Caption, const std::string& Text) {
  return AskMessageBox(Text, Caption, TMessageBoxButtons::OkCancel) == TMessageBoxAnswer::Ok;
}
