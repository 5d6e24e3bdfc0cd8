#pragma once
// Small questions the archive code asks the host system.
#include <string>

// True when the system's file functions take 8-bit text in the ANSI code page
// (always on POSIX, where that text is UTF-8).
bool FileApisUseAnsi();

// Asks the user with an OK/Cancel box; true for OK. Without a front end that
// answers, the answer is Cancel.
bool AskOkCancel(const std::string& Caption, const std::string& Text);
