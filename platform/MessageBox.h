#pragma once
// Questions that the archive engine asks the user (insert a disk, name the
// next volume). The front end installs a handler that shows them: a window's
// message box, a terminal prompt. With no handler installed the system's own
// box answers (platform/SystemMessageBox.h: MessageBoxA on Windows, Cancel
// elsewhere); a handler that fails answers Cancel.
#include <functional>
#include <string>

enum class TMessageBoxButtons { Ok, OkCancel };
enum class TMessageBoxAnswer { Ok, Cancel };

using TMessageBoxHandler =
    std::function<TMessageBoxAnswer(const std::string& text, const std::string& caption, TMessageBoxButtons buttons)>;

// Installs the handler for all later questions; an empty handler removes it.
// Returns the handler that was installed before (to restore it later).
TMessageBoxHandler InstallMessageBoxHandler(TMessageBoxHandler handler);

// Asks the question through the installed handler, or through the system's
// box when there is none; Cancel when the handler throws.
TMessageBoxAnswer AskMessageBox(const std::string& text, const std::string& caption, TMessageBoxButtons buttons);
