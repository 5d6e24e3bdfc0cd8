#pragma once
// Conversion of names made on MS-DOS hosts to the system's text encoding.
#include <string>

// The OEM code page that names made on MS-DOS hosts are read in by default.
constexpr const char* DefaultOemCodePage = "CP437";

// Converts text from the OEM code page to the system's ANSI text (UTF-8 on
// POSIX). Text that cannot be converted is returned unchanged.
std::string OemToAnsi(const std::string& text, const char* oemCodePage = DefaultOemCodePage);
