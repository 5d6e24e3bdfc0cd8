#pragma once
// Questions that the archive engine asks the user (insert a disk, name the
// next volume). The front end installs a handler that shows them: a window's
// message box, a terminal prompt. With no handler installed, or one that
// fails, the answer is Cancel, so unattended runs never wait for a person.
#include <functional>
#include <string>

enum class TMessageBoxButtons { Ok, OkCancel };
enum class TMessageBoxAnswer { Ok, Cancel };

using TMessageBoxHandler = std::function<TMessageBoxAnswer(
    const std::string& text, const std::string& caption, TMessageBoxButtons buttons)>;

// Installs the handler for all later questions; an empty handler removes it.
// Returns the handler that was installed before (to restore it later).
TMessageBoxHandler InstallMessageBoxHandler(TMessageBoxHandler handler);

// Asks the question through the installed handler; Cancel when there is none
// or the handler throws.
TMessageBoxAnswer AskMessageBox(const std::string& text, const std::string& caption,
                                TMessageBoxButtons buttons);
