// The system's question box on Windows: MessageBoxA, task-modal, so that the
// box blocks the program's own windows while the question is open even though
// it has no owner window.
#include "platform/SystemMessageBox.h"

#include <windows.h>

#include <atomic>

namespace {

int CallMessageBoxA(const char* text, const char* caption, unsigned style) {
  return MessageBoxA(nullptr, text, caption, style);
}

std::atomic<TSystemMessageBoxCall> boxCall{CallMessageBoxA};

}  // namespace

TSystemMessageBoxCall ReplaceSystemMessageBoxCall(TSystemMessageBoxCall call) {
  return boxCall.exchange(call ? call : CallMessageBoxA);
}

TMessageBoxAnswer AskSystemMessageBox(const std::string& text, const std::string& caption, TMessageBoxButtons buttons) {
  const unsigned style = MB_TASKMODAL | (buttons == TMessageBoxButtons::Ok ? MB_OK : MB_OKCANCEL);
  return boxCall.load()(text.c_str(), caption.c_str(), style) == IDOK ? TMessageBoxAnswer::Ok
                                                                      : TMessageBoxAnswer::Cancel;
}
