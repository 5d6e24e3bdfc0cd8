// Windows: text for the wide (UTF-16) window and box functions, and for
// 8-bit output.
//
// The updater's own texts are written in the source as UTF-8; paths, file
// names and the system's error texts are 8-bit text in the ANSI code page and
// stay so on their way through the program. A box text joins both kinds
// ("Erro ao descompactar arquivo de C:\Atualização\file.zip ..."), so it is
// read piece by piece: a well-formed UTF-8 sequence of two or more bytes is
// taken as UTF-8, every other byte as a character of the ANSI code page.
// Accented words of the ANSI code pages in use (1250 to 1258) almost never
// form a well-formed UTF-8 sequence: an upper-case accented letter would have
// to be followed by one of the signs 0x80-0xBF.
#pragma once

#include <string>

// UTF-8 text (the program's own texts) to UTF-16.
std::wstring Utf8ToWide(const std::string& utf8);

// UTF-16 to UTF-8.
std::string WideToUtf8(const std::wstring& wide);

// A text that joins UTF-8 pieces and ANSI pieces, as described above.
std::wstring MixedTextToWide(const std::string& text);

// UTF-16 to the ANSI code page (characters it lacks become '?').
std::string WideToAnsi(const std::wstring& wide);

// A text joined as above, all in the ANSI code page (for the console and
// files, which take 8-bit text).
std::string MixedTextToAnsi(const std::string& text);
