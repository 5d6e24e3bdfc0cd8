// POSIX behaviour of the platform services (the Windows build has its own tests).
#ifndef _WIN32

#include <gtest/gtest.h>

#include "platform/CodePage.h"

TEST(OemTextToAnsi, ConvertsCodePage437ToUtf8) {
  const struct {
    const char* oem;
    const char* ansi;
  } cases[] = {
      {"plain ascii.txt", "plain ascii.txt"},
      {"\x87", "\xC3\xA7"},                          // c cedilla
      {"a\x80\x82o.txt", "a\xC3\x87\xC3\xA9o.txt"},  // C cedilla, e acute
      {"\xA4\xA5", "\xC3\xB1\xC3\x91"},              // n tilde, N tilde
      {"\xE1", "\xC3\x9F"},                          // sharp s
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OemTextToAnsi(c.oem), c.ansi) << c.oem;
}

TEST(OemTextToAnsi, OtherCodePagesAndUnknownOnes) {
  EXPECT_EQ(OemTextToAnsi("\x87", "CP850"), "\xC3\xA7");
  EXPECT_EQ(OemTextToAnsi("\x87", "NO-SUCH-CODE-PAGE"), "\x87");  // unchanged
}

TEST(Utf8TextToAnsi, KeepsUtf8NamesAsTheSystemTextTheyAre) {
  for (const char* name : {"plain.txt",
                           "fa\xC3\xA7"
                           "ade.txt",
                           "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", ""})
    EXPECT_EQ(Utf8TextToAnsi(name), name) << name;
}

#endif  // _WIN32
