// Entry names that are dangerous on Windows in particular: drive letters,
// drive-relative names, UNC and device-path prefixes, a leading separator and
// alternate-data-stream colons. Extracted below a base folder, none of them
// may write outside it: the base folder comes first, a doubled separator after
// it counts as one, and a device prefix ("\\?\") cannot be created. Names with
// a ':' stay inside too; Wine creates them as plain files there (NTFS refuses
// them or takes them as streams of a file inside the base folder).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/common/ZipWriter.h"
#include "tests/windows/WinTestSupport.h"

namespace {

TEST(WindowsHostileNames, NeverWriteOutsideTheBaseFolder) {
  const std::string root = MakeScratchFolder("hostile");
  ASSERT_FALSE(root.empty());
  const std::string target = root + "\\out";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  // A folder name of this run, at the root of drive C:, that nothing may create.
  const std::string probe = "orvade-hostile-" + std::to_string(GetCurrentProcessId());
  const std::string archive = root + "\\crafted.zip";
  ASSERT_TRUE(TryWriteFile(archive, testzip::Build({
                                        testzip::Stored("C:/" + probe + "/drive.txt", "1"),
                                        testzip::Stored("C:" + probe + "-relative.txt", "2"),
                                        testzip::Stored("//?/C:/" + probe + "/device.txt", "3"),
                                        testzip::Stored("\\\\?\\C:\\" + probe + "\\device2.txt", "4"),
                                        testzip::Stored("//localhost/C$/" + probe + "/unc.txt", "5"),
                                        testzip::Stored("/leading/slash.txt", "6"),
                                        testzip::Stored("\\leading\\backslash.txt", "7"),
                                        testzip::Stored("inside.txt:hidden", "8"),
                                        testzip::Stored("fine.txt", "9"),
                                    })));

  const std::string log = root + "\\log.txt";
  const long exitCode = RunProgram({NativePath(ORVADE_WIN_ORVADE_ZIP), "extract", "-d", target, archive}, log);
  std::string output;
  TryReadFile(log, output);
  SCOPED_TRACE("orvade-zip output:\n" + output);
  EXPECT_EQ(exitCode, 1);

  // Nothing outside the base folder: not at the root of C:, not beside it.
  EXPECT_FALSE(IsFolder("C:\\" + probe));
  EXPECT_FALSE(IsFile("C:\\" + probe + "-relative.txt"));
  char current[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_FALSE(IsFile(std::string(current) + "\\" + probe + "-relative.txt"));
  for (const std::string& name : NamesIn(root))
    EXPECT_TRUE(name == "out" || name == "crafted.zip" || name == "log.txt") << name;

  // A leading separator counts as one after the base folder.
  std::string content;
  EXPECT_TRUE(TryReadFile(target + "\\leading\\slash.txt", content));
  EXPECT_EQ(content, "6");
  EXPECT_TRUE(TryReadFile(target + "\\leading\\backslash.txt", content));
  EXPECT_EQ(content, "7");
  EXPECT_TRUE(TryReadFile(target + "\\fine.txt", content));
  EXPECT_EQ(content, "9");
  EXPECT_TRUE(TryReadFile(target + "\\localhost\\C$\\" + probe + "\\unc.txt", content));
  EXPECT_EQ(content, "5");
  // The device-path names fail as entries.
  for (const std::string& name : {"//?/C:/" + probe + "/device.txt", "\\\\?\\C:\\" + probe + "\\device2.txt"})
    EXPECT_NE(output.find(name + ": "), std::string::npos) << name;
  RemoveTree(root);
}

}  // namespace
