// Reading one section of an INI ("profile") file the way Windows's
// GetPrivateProfileStringA reads it, on every system: Windows asks that
// function itself, Linux reads the file with libinih set up to agree with it.
//
// The rules both follow:
//   - "[section]" starts a section; section and key names are compared
//     without regard to ASCII letter case;
//   - a key line is "name=value"; only '=' separates (a line whose name holds
//     ':' is no key of ours on either system), spaces and tabs around the name
//     and the value are dropped;
//   - everything after the first '=' is the value: ';', '#', '=' and quotes
//     inside a value are kept, there are no inline comments and no
//     continuation lines;
//   - one pair of quotes (" or ') around the whole value is removed, so a
//     value with leading or trailing spaces, or one that itself starts and
//     ends with a quote, is written inside an extra pair of quotes;
//   - lines that start with ';' or '#' are comments, lines without '=' are
//     ignored;
//   - the first occurrence of a key counts;
//   - values are bytes in the program's code page (UTF-8 on Linux, the ANSI
//     code page on Windows); the file is written without a byte-order mark.
#pragma once

#include <map>
#include <string>

// Key names compared without regard to ASCII letter case.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using ProfileValues = std::map<std::string, std::string, NoCaseLess>;

// Reads every key of `section` from the file `path` into `values`. False when
// the file cannot be read.
bool ReadProfileSection(const std::string& path, const std::string& section, ProfileValues& values);
