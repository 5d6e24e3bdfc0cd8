#pragma once
// Services of the host system that the archive code asks for: the program's
// own folder, the OEM-to-ANSI conversion of names made on MS-DOS hosts, and the
// OK/Cancel box of disk and volume requests.
#include <string>

// The folder of the running program's executable, without a trailing separator.
std::string ProgramFolderForArchives();

// True when the system's file functions take 8-bit text in the ANSI code page.
bool FileApisUseAnsi();

// A name in the OEM code page converted to the ANSI code page (UTF-8 on POSIX).
std::string OemNameToAnsi(const std::string& OemName);

// Asks the user with an OK/Cancel box; true for OK. Without a front end that
// answers, the answer is Cancel.
bool AskOkCancel(const std::string& Caption, const std::string& Text);
