#pragma once
// The system's own question box: it answers the engine's questions when the
// front end has installed no handler (platform/MessageBox.h).
#include <string>

#include "platform/MessageBox.h"

// Windows: a task-modal MessageBoxA with the text, the caption and the buttons
// asked for (no icon); OK answers Ok, anything else (Cancel, Escape, a box that
// could not be shown) answers Cancel. Other systems have no box that every
// program may show, so the answer there is Cancel at once and unattended runs
// never wait for a person.
TMessageBoxAnswer AskSystemMessageBox(const std::string& text, const std::string& caption, TMessageBoxButtons buttons);

#ifdef _WIN32
// What shows the box on Windows: the text, the caption and the MB_* style bits
// in, the ID* value of the button pressed out (0 when no box could be shown).
// By default MessageBoxA without an owner window. Tests install their own so
// that no real box waits for a click (nullptr puts MessageBoxA back); returns
// the call installed before.
using TSystemMessageBoxCall = int (*)(const char* text, const char* caption, unsigned style);
TSystemMessageBoxCall ReplaceSystemMessageBoxCall(TSystemMessageBoxCall call);
#endif
