// Entry names flagged as UTF-8 (general purpose bit 11) on Windows: decoded
// and written in the ANSI code page (1252 under Wine, as on Western Windows).
// A name with a character that code page lacks must not turn into some other
// valid path: no best-fit look-alikes, and such an entry is not written.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "platform/CodePage.h"
#include "tests/windows/WinTestSupport.h"

namespace {

TEST(Utf8Names, ConvertToTheAnsiCodePageWithoutLookAlikes) {
  ASSERT_EQ(GetACP(), 1252u);
  ASSERT_TRUE(AreFileApisANSI());
  struct Case {
    const char* what;
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"plain ASCII", "docs/readme.txt", "docs/readme.txt"},
      {"Latin letters",
       "fa\xC3\xA7"
       "ade/r\xC3\xA9sum\xC3\xA9.txt",
       "fa\xE7"
       "ade/r\xE9sum\xE9.txt"},
      {"euro sign (0x80 in 1252)", "\xE2\x82\xAC.txt", "\x80.txt"},
      {"Cyrillic", "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", "||||.txt"},
      {"CJK", "\xE4\xB8\x96\xE7\x95\x8C", "||"},
      // Full-width ". . /" and "\": best fit would make "../x" and "..\x".
      {"full-width dots and slash", "\xEF\xBC\x8E\xEF\xBC\x8E\xEF\xBC\x8Fx", "|||x"},
      {"full-width backslash",
       "a\xEF\xBC\xBC"
       "b",
       "a|b"},
      // Best fit would also turn these into '?' and ':' (a stream name).
      {"full-width question mark", "a\xEF\xBC\x9F", "a|"},
      {"ratio sign", "c\xE2\x88\xB6x", "c|x"},
      {"not UTF-8 (a lone lead byte)", "a\xC3", "a|"},
      {"mixed", "caf\xC3\xA9_\xD0\xB4.txt", "caf\xE9_|.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8TextToAnsi(c.utf8), c.ansi);
  }
}

// The system's own reading of OEM text.
std::string OemRead(std::string text) {
  OemToCharBuffA(text.data(), text.data(), static_cast<DWORD>(text.size()));
  return text;
}

TEST(Utf8Names, TheFlagWinsOverTheOemCodePageOfMsDosNames) {
  const std::string stored =
      "fa\xC3\xA7"
      "ade.txt";
  struct Case {
    const char* what;
    uint16_t madeBy;  // host in the high byte
    uint16_t flags;
    std::string presented;
  };
  const Case cases[] = {
      {"MS-DOS host, UTF-8 flag", 0x0014, 0x0800,
       "fa\xE7"
       "ade.txt"},
      {"Unix host, UTF-8 flag", 0x0314, 0x0800,
       "fa\xE7"
       "ade.txt"},
      // Without the flag an MS-DOS name is OEM text, read by the system's
      // OEM-to-ANSI conversion: 0xC3 0xA7 are two OEM characters there.
      {"MS-DOS host, no flag", 0x0014, 0x0000, OemRead(stored)},
      {"Unix host, no flag: bytes kept", 0x0314, 0x0000, stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAbZipItem item;
    item.SetVersionMadeBy(c.madeBy);
    item.SetGeneralFlags(c.flags);
    item.SetStoredName(stored);
    EXPECT_EQ(item.GetStoredName(), c.presented);
  }
}

// utf8-names.zip was made on Linux by 7-Zip ("7zz a -tzip -mcu=on", UTF-8
// locale; Info-ZIP's zip 3.0 does not set bit 11) from plain.txt, façade.txt
// and тест.txt; the two non-ASCII names carry the UTF-8 flag.
TEST(Utf8Names, OrvadeZipExtractsTheNamesAnsiCanHoldAndRefusesTheOthers) {
  const std::string archive = NativePath(ORVADE_WIN_DATA_DIR) + "\\utf8-names.zip";
  const std::string root = MakeScratchFolder("utf8");
  ASSERT_FALSE(root.empty());
  const std::string target = root + "\\out";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  const std::string log = root + "\\log.txt";

  const long exitCode = RunProgram({NativePath(ORVADE_WIN_ORVADE_ZIP), "extract", "-d", target, archive}, log);
  std::string output;
  TryReadFile(log, output);
  SCOPED_TRACE("orvade-zip output:\n" + output);
  EXPECT_EQ(exitCode, 1);  // one entry failed

  std::string content;
  EXPECT_TRUE(TryReadFile(target + "\\fa\xE7"
                                   "ade.txt",
                          content));
  EXPECT_EQ(content, "fachada\n");
  EXPECT_TRUE(TryReadFile(target + "\\plain.txt", content));
  EXPECT_EQ(content, "plain\n");
  // Nothing else: not the Cyrillic name under its UTF-8 bytes read as ANSI,
  // nor under a replacement.
  std::vector<std::string> names = NamesIn(target);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fa\xE7"
                                             "ade.txt",
                                             "plain.txt"}));

  // The listing shows the ANSI names, the Cyrillic one with its unmappable
  // characters marked.
  ASSERT_EQ(RunProgram({NativePath(ORVADE_WIN_ORVADE_ZIP), "list", archive}, log), 0);
  TryReadFile(log, output);
  EXPECT_NE(output.find("fa\xE7"
                        "ade.txt"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("||||.txt"), std::string::npos) << output;
  RemoveTree(root);
}

}  // namespace
