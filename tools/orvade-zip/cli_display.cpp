#include "tools/orvade-zip/cli_display.h"

namespace {

#ifdef _WIN32
constexpr bool kEscapeC1 = false;
#else
constexpr bool kEscapeC1 = true;
#endif

// Appends the caret form of the control character Code (0x00-0x1F or 0x7F).
void AppendCaret(std::string& Out, unsigned Code) {
  Out += '^';
  Out += Code == 0x7F ? '?' : static_cast<char>(Code + 0x40);
}

// Appends Text[i], escaped when it is a control character, and advances i
// past what it used: a whole UTF-8 sequence at once, so that its
// continuation bytes (0x80-0xBF) are never taken for C1 controls.
void AppendEscaped(std::string& Out, const std::string& Text, size_t& i) {
  const auto c = static_cast<unsigned char>(Text[i]);
  if (c < 0x20 || c == 0x7F) {
    AppendCaret(Out, c);
    ++i;
    return;
  }
  if (const size_t length = Utf8SequenceAt(Text, i)) {
    const auto second = static_cast<unsigned char>(Text[i + 1 < Text.size() ? i + 1 : i]);
    if (kEscapeC1 && length == 2 && c == 0xC2 && second <= 0x9F) {
      Out += "M-";  // U+0080-U+009F: a C1 control written in UTF-8
      AppendCaret(Out, second - 0x80u);
    } else {
      Out.append(Text, i, length);
    }
    i += length;
    return;
  }
  if (kEscapeC1 && c >= 0x80 && c <= 0x9F) {
    // A byte of no UTF-8 sequence: terminals that read 8-bit controls take
    // 0x9B for CSI.
    Out += "M-";
    AppendCaret(Out, c - 0x80u);
  } else {
    Out += static_cast<char>(c);
  }
  ++i;
}

}  // namespace

size_t Utf8SequenceAt(const std::string& Text, size_t i) {
  const auto lead = static_cast<unsigned char>(Text[i]);
  if (lead < 0x80) return 1;
  const size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                        : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xC2 && lead < 0xE0 ? 2
                                                      : 0;
  if (length == 0 || i + length > Text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(Text[i + k]) & 0xC0) != 0x80) return 0;
  return length;
}

std::string Printable(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) AppendEscaped(out, Text, i);
  return out;
}

std::string PrintableLines(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size();) {
    if (Text[i] == '\r' || Text[i] == '\n') {
      out += '\n';
      i += Text.compare(i, 2, "\r\n") == 0 ? 2 : 1;
    } else {
      AppendEscaped(out, Text, i);
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
