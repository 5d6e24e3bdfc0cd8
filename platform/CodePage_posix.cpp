#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

std::string OemToAnsi(const std::string& text, const char* oemCodePage) {
  bool plainAscii = true;
  for (unsigned char c : text) plainAscii = plainAscii && c < 0x80;
  if (plainAscii) return text;  // the common case needs no converter

  iconv_t converter = iconv_open("UTF-8", oemCodePage);
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  // One OEM byte becomes at most 3 UTF-8 bytes (the code pages are within the BMP).
  std::vector<char> output(text.size() * 4 + 4);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* out = output.data();
  size_t outLeft = output.size();
  const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return text;
  return std::string(output.data(), output.size() - outLeft);
}

std::string Utf8TextToAnsi(const std::string& text) { return text; }
