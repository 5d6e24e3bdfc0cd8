#pragma once
// Conversion of entry names (made on MS-DOS hosts, or stored as UTF-8) to the
// system's text encoding.
#include <string>

// The OEM code page that names made on MS-DOS hosts are read in by default.
constexpr const char* DefaultOemCodePage = "CP437";

// Converts text from the OEM code page to the system's ANSI text (UTF-8 on
// POSIX; on Windows the system's own OEM-to-ANSI conversion, which ignores
// oemCodePage). Text that cannot be converted is returned unchanged.
// Prefer this name: <windows.h> defines OemToAnsi as a macro.
std::string OemTextToAnsi(const std::string& text, const char* oemCodePage = DefaultOemCodePage);

// The former name of OemTextToAnsi, kept while callers move over.
std::string OemToAnsi(const std::string& text, const char* oemCodePage = DefaultOemCodePage);

// Converts a name stored as UTF-8 (an entry with the UTF-8 name flag) to the
// system's text. POSIX: the system's text is UTF-8 already; returned unchanged.
// Windows: UTF-8 to UTF-16 to the code page of the file functions (ANSI, or
// OEM after SetFileApisToOEM), with no best-fit look-alikes (a full-width
// solidus must not become '/'). A character with no exact form there, or a
// byte that is not UTF-8, becomes '|', which no Windows file name may hold:
// such a name can be listed, but never written to disk under another name.
std::string Utf8TextToAnsi(const std::string& text);
