// Names of entries made on MS-DOS hosts are stored in the OEM code page and
// extracted under their ANSI equivalents; the same bytes from other hosts are
// taken as the ANSI characters they are.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/windows/WinTestSupport.h"

namespace {

TEST(OemNames, ExtractedUnderTheirAnsiEquivalents) {
  // Wine's default code pages (and those of Western Windows installations).
  ASSERT_EQ(GetACP(), 1252u);
  ASSERT_TRUE(GetOEMCP() == 437u || GetOEMCP() == 850u) << GetOEMCP();
  ASSERT_TRUE(AreFileApisANSI());

  struct Case {
    const char* archive;
    const char* extractedName;  // ANSI (code page 1252) bytes
  };
  const Case cases[] = {
      // MS-DOS host: 0x87 is c-cedilla in the OEM code page, 0xE7 in ANSI.
      {"generated\\python\\python-oem-names-cp437.zip",
       "FA\xE7"
       "ADE.TXT"},
      {"generated\\python\\python-oem-names-cp437.zip", "CAF\xE9\\R\xE9SUM\xE9.TXT"},
      {"generated\\python\\python-oem-names-cp437.zip", "\xC4\xD6\xDC.TXT"},
      // Unix host: the stored bytes are kept.
      {"fetched\\zip2\\non_utf8.zip", "\xD6\xD0\xCE\xC4"},
      {"fetched\\zip2\\non_utf8.zip", "\x93\xFA\x95\xB6"},
  };
  const std::string fixtures = NativePath(ORVADE_WIN_FIXTURES_DIR);
  const std::string root = MakeScratchFolder("oem");
  ASSERT_FALSE(root.empty());
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string target = root + "\\" + std::to_string(++run);
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    const long exitCode = RunProgram(
        {NativePath(ORVADE_WIN_ORVADE_ZIP), "extract", "-d", target, fixtures + "\\" + c.archive}, root + "\\log.txt");
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(IsFile(target + "\\" + c.extractedName)) << c.extractedName;
    // Nothing under the raw OEM name.
    if (std::string(c.extractedName).find('\xE7') != std::string::npos) {
      EXPECT_FALSE(IsFile(target + "\\FA\x87"
                                   "ADE.TXT"));
    }
  }
  RemoveTree(root);
}

}  // namespace
