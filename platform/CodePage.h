#pragma once
// Conversion of names made on MS-DOS hosts to the system's text encoding.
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
