/*
 * Keeps one handler for the whole process behind a mutex and passes questions to it, or to the
 * system's box while none is installed.
 */
#include "platform/MessageBox.h"

#include "platform/SystemMessageBox.h"

#include <mutex>

namespace {

std::mutex handlerMutex;
TMessageBoxHandler installedHandler;

}  // namespace

TMessageBoxHandler InstallMessageBoxHandler(TMessageBoxHandler handler) {
  std::lock_guard<std::mutex> guard(handlerMutex);
  // After the swap the parameter holds the previous handler, empty if there was none, ready to be
  // returned.
  std::swap(installedHandler, handler);
  return handler;
}

TMessageBoxAnswer AskMessageBox(const std::string& text, const std::string& caption, TMessageBoxButtons buttons) {
  TMessageBoxHandler handler;
  {
    // A copy, so that the handler runs without the lock and may install another.
    std::lock_guard<std::mutex> guard(handlerMutex);
    handler = installedHandler;
  }
  if (!handler) return AskSystemMessageBox(text, caption, buttons);
  try {
    return handler(text, caption, buttons);
  } catch (...) {
    return TMessageBoxAnswer::Cancel;
  }
}
