/*
 * Converts between UTF-8, the ANSI code page and UTF-16 with the Windows conversion calls, each
 * made twice: once for the length, once to fill the string. Mixed text is cut into UTF-8 sequences
 * and the ANSI runs between them, and each piece is converted with its own code page.
 */
#include "updater/WideText.h"

#include <windows.h>

namespace {

std::wstring ToWide(UINT codePage, const char* bytes, int size) {
  // Windows rejects a size of 0 and reads -1 as "up to the terminator", so neither may reach the
  // call.
  if (size <= 0) return std::wstring();
  const int length = MultiByteToWideChar(codePage, 0, bytes, size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (length > 0) MultiByteToWideChar(codePage, 0, bytes, size, wide.data(), length);
  return wide;
}

// Length of the well-formed UTF-8 sequence of two or more bytes that starts
// at `at`, or 0 when there is none (overlong forms and surrogates excluded).
size_t Utf8SequenceAt(const std::string& text, size_t at) {
  // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end of
  // the text counts as none.
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  const auto continuation = [&](size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
  // C3 A7 gives 2; E7 followed by 61 fails the three-byte test below and gives 0, leaving E7 to
  // the ANSI code page.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned second = byte(at + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second > 0x9F) return 0;
    return continuation(at + 1) && continuation(at + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned second = byte(at + 1);
    if (lead == 0xF0 && second < 0x90) return 0;
    // A second byte above 8F would pass U+10FFFF, the last code point.
    if (lead == 0xF4 && second > 0x8F) return 0;
    return continuation(at + 1) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::wstring Utf8ToWide(const std::string& utf8) { return ToWide(CP_UTF8, utf8.data(), static_cast<int>(utf8.size())); }

std::string WideToUtf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// Bytes from ansiStart up to `at` are the ANSI run not yet converted. For 61 E7 C3 A7 62 the
// sequence is found at 2: 61 E7 goes out as ANSI, C3 A7 as UTF-8, and ansiStart becomes 4, leaving
// 62 to the last flush.
std::wstring MixedTextToWide(const std::string& text) {
  std::wstring wide;
  size_t ansiStart = 0;
  const auto flushAnsi = [&](size_t end) {
    wide += ToWide(CP_ACP, text.data() + ansiStart, static_cast<int>(end - ansiStart));
  };
  for (size_t at = 0; at < text.size();) {
    const size_t sequence = Utf8SequenceAt(text, at);
    if (sequence == 0) {
      ++at;
      continue;
    }
    flushAnsi(at);
    wide += ToWide(CP_UTF8, text.data() + at, static_cast<int>(sequence));
    at += sequence;
    ansiStart = at;
  }
  flushAnsi(text.size());
  return wide;
}

std::string WideToAnsi(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  // With flags 0 Windows may choose a similar character before it falls back on the default one.
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string MixedTextToAnsi(const std::string& text) { return WideToAnsi(MixedTextToWide(text)); }
