// The help and version texts of orvade-zip, shared by main and the commands
// so that "orvade-zip COMMAND --help" works after any command.
#pragma once

#include <string>

// The whole program's usage.
const char* ProgramUsage();
// The usage of one command; the program's usage for an unknown name.
const char* CommandUsage(const std::string& Command);
// "orvade-zip, archive engine VERSION".
std::string VersionText();

// True for --help and -h.
bool IsHelpOption(const std::string& Arg);
// Prints the command's usage on stdout and returns 0, the exit code of a
// requested help.
int PrintCommandHelp(const std::string& Command);
