// Texts orvade-zip prints where the engine's own message is terse or, seen
// from the command line, misleading. The engine's message stays beside the
// friendlier text so that it can still be searched for.
#pragma once

#include <exception>
#include <string>

// What to print after "orvade-zip: ARCHIVE: " when opening the archive at
// FullName raised Error.
std::string OpenFailureText(const std::exception& Error, const std::string& FullName);

// True when Error is the engine's "invalid password" failure of an entry.
bool IsPasswordFailure(const std::exception& Error);
bool IsPasswordFailureCode(int ErrorClass, int ErrorCode);

// The failure of an encrypted entry when nobody gave a password at all:
// "invalid password" would blame a password that does not exist.
std::string PasswordRequiredText();
