// Names, comments and messages as a person reads them on a terminal. Archive
// names and comments are data from whoever made the archive: a control
// character in them must never reach the terminal, where ESC starts a
// command sequence (clearing the screen, setting the title) and CR or LF
// forge lines. One rule, the caret notation of unzip and `cat -v`:
//   C0 controls 0x00-0x1F  ->  ^@ ... ^_   (ESC ^[, BEL ^G, CR ^M, LF ^J, TAB ^I)
//   DEL 0x7F               ->  ^?
//   C1 controls 0x80-0x9F  ->  M-^@ ... M-^_  (raw bytes, and U+0080-U+009F in UTF-8)
// C1 controls are escaped only where names are bytes (POSIX): in the Windows
// ANSI code pages 0x80-0x9F are printable letters such as the euro sign.
// Everything else, UTF-8 and other bytes, is passed as it is.
#pragma once

#include <cstddef>
#include <string>

// Length of the valid UTF-8 sequence that starts at Text[i] (1 for ASCII),
// or 0 when none starts there.
size_t Utf8SequenceAt(const std::string& Text, size_t i);

// Text for one line: every control character escaped.
std::string Printable(const std::string& Text);

// A multi-line text (the archive comment): its line ends (CR LF, CR or LF)
// stay line breaks, every other control character is escaped; line breaks
// at the end are dropped.
std::string PrintableLines(const std::string& Text);
