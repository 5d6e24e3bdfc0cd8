// No system box here: a program without a handler may run without a terminal
// or a display, so the question is answered Cancel at once.
#include "platform/SystemMessageBox.h"

TMessageBoxAnswer AskSystemMessageBox(const std::string& /*text*/, const std::string& /*caption*/,
                                      TMessageBoxButtons /*buttons*/) {
  return TMessageBoxAnswer::Cancel;
}
