// What orvade-zip says when something fails: its own words for the failures
// a user meets, so that no internal cause ("[TAbDfOutputWindow.CopyMatch]")
// or bare class name of the engine reaches the screen. The engine's own text
// (with its internal cause) is added with -v, for a bug report.
#pragma once

#include <exception>
#include <string>

#include "support/AbExcept.h"

// What to print after "orvade-zip: ARCHIVE: " when opening the archive at
// FullName raised Error.
std::string OpenFailureText(const std::exception& Error, const std::string& FullName, bool Verbose);

// What to print after "NAME: " when an entry failed with Failure;
// PasswordGiven false turns a password failure into "password required",
// since no password was wrong.
std::string EntryFailureText(const TAbItemFailure& Failure, bool PasswordGiven, bool Verbose);

// The failure of an encrypted entry when nobody gave a password at all.
std::string PasswordRequiredText();
