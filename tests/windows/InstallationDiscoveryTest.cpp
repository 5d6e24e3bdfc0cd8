// Installation discovery against the system's real registry and drives: the
// IIS web root from HKEY_LOCAL_MACHINE\Software\Microsoft\INetStp, value
// PathWWWRoot, and the marker files under it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "updater/Folders.h"
#include "updater/InstallationDiscovery.h"
#include "platform/Registry.h"
#include "tests/windows/WinTestSupport.h"

namespace {

const char kIisKey[] = "Software\\Microsoft\\INetStp";

class InstallationDiscoveryTest : public ::testing::Test {
protected:
  void SetUp() override {
    HKEY existing = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIisKey, 0, KEY_READ, &existing) == ERROR_SUCCESS) {
      RegCloseKey(existing);
      // Never touch the key of a real IIS installation.
      GTEST_SKIP() << "this system has an IIS key of its own";
    }
    madeKey_ = true;
    root_ = MakeScratchFolder("iis");
    ASSERT_FALSE(root_.empty());
    char windows[MAX_PATH + 1] = {};
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 2u);
    defaultRoot_ = std::string(windows, 2) + "\\inetpub\\wwwroot";
  }
  void TearDown() override {
    if (!madeKey_) return;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kIisKey);
    RemoveTree(root_);
    RemoveTree(defaultRoot_.substr(0, defaultRoot_.find_last_of('\\')));  // ...\inetpub
  }

  void SetValue(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kIisKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (data) RegSetValueExA(key, "PathWWWRoot", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  void SetText(DWORD type, const std::string& text) {
    SetValue(type, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  // Creates a marker file (or a folder of that name) under a web root, with
  // the folders in between.
  static void Marker(const std::string& webRoot, const std::string& relative, bool asFolder = false) {
    const std::string path = webRoot + '\\' + relative;
    // Every prefix ending before a separator is a folder (existing ones stay).
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
      CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    if (asFolder) {
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    } else {
      ASSERT_TRUE(TryWriteFile(path, "marker")) << path;
    }
  }

  bool madeKey_ = false;
  std::string root_, defaultRoot_;
};

TEST_F(InstallationDiscoveryTest, PlainTextRootWithTheFirstLocalMarker) {
  const std::string webRoot = root_ + "\\sites";
  SetText(REG_SZ, webRoot);
  Marker(webRoot, "orvade_local\\orvadelocal.dat");
  InstallationDiscovery run;
  run.getDirIIS();
  EXPECT_EQ(run.dirIIS, webRoot);
  run.Procura_Instalacao_Orvadelocal();
  run.Procura_Instalacao_Orvadeestado();
  EXPECT_TRUE(run.achouOrvadeLocal);
  EXPECT_EQ(run.dirOrvadeLocal, webRoot + "\\orvade_local");
  EXPECT_FALSE(run.achouOrvadeEstado);
  EXPECT_EQ(run.dirOrvadeEstado, "");
}

TEST_F(InstallationDiscoveryTest, ExpandableDefaultRootLiesOnTheWindowsDrive) {
  // What IIS writes: REG_EXPAND_SZ, read unexpanded, then only this exact text
  // is completed with the drive of the Windows folder.
  SetText(REG_EXPAND_SZ, "%SystemDrive%\\inetpub\\wwwroot");
  Marker(defaultRoot_, "orvade_local\\banco\\orvadelocal.dat");  // only the second marker
  Marker(defaultRoot_, "orvade_estado\\cad_dn.asp");
  InstallationDiscovery run;
  run.getDirIIS();
  EXPECT_EQ(run.dirIIS, "C:\\inetpub\\wwwroot");
  EXPECT_EQ(run.dirIIS, defaultRoot_);
  run.Procura_Instalacao_Orvadelocal();
  run.Procura_Instalacao_Orvadeestado();
  EXPECT_TRUE(run.achouOrvadeLocal);
  EXPECT_EQ(run.dirOrvadeLocal, defaultRoot_ + "\\orvade_local");
  EXPECT_TRUE(run.achouOrvadeEstado);
  EXPECT_EQ(run.dirOrvadeEstado, defaultRoot_ + "\\orvade_estado");
}

TEST_F(InstallationDiscoveryTest, OtherSpellingsAreKeptAsRead) {
  Marker(defaultRoot_, "orvade_local\\orvadelocal.dat");
  const std::string spellings[] = {"%SYSTEMDRIVE%\\inetpub\\wwwroot", "%SystemDrive%\\InetPub\\wwwroot",
                                   "%SystemRoot%\\inetpub\\wwwroot"};
  for (const std::string& value : spellings) {
    SCOPED_TRACE(value);
    SetText(REG_EXPAND_SZ, value);
    InstallationDiscovery run;
    run.getDirIIS();
    EXPECT_EQ(run.dirIIS, value);
    run.Procura_Instalacao_Orvadelocal();
    EXPECT_FALSE(run.achouOrvadeLocal);
  }
}

TEST_F(InstallationDiscoveryTest, ARootEndingInABackslashIsJoinedAsRead) {
  const std::string webRoot = root_ + "\\sites";
  SetText(REG_SZ, webRoot + "\\");
  Marker(webRoot, "orvade_local\\orvadelocal.dat");
  InstallationDiscovery run;
  run.getDirIIS();
  run.Procura_Instalacao_Orvadelocal();
  EXPECT_TRUE(run.achouOrvadeLocal);  // the system reads "\\" in a path as one separator
  EXPECT_EQ(run.dirOrvadeLocal, webRoot + "\\\\orvade_local");
}

TEST_F(InstallationDiscoveryTest, MissingKeyOrValueGiveAnEmptyRoot) {
  {
    InstallationDiscovery run;  // no key at all
    run.dirIIS = "left over";
    run.getDirIIS();
    EXPECT_EQ(run.dirIIS, "");
  }
  SetValue(REG_SZ, nullptr, 0);  // the key without the value
  InstallationDiscovery run;
  run.getDirIIS();
  EXPECT_EQ(run.dirIIS, "");
}

TEST_F(InstallationDiscoveryTest, ANumberValueRaisesTheReadError) {
  const DWORD number = 1;
  SetValue(REG_DWORD, &number, sizeof number);
  InstallationDiscovery run;
  EXPECT_THROW(run.getDirIIS(), ERegistryException);
}

TEST_F(InstallationDiscoveryTest, FoldersNamedLikeMarkersDoNotCount) {
  const std::string webRoot = root_ + "\\sites";
  SetText(REG_SZ, webRoot);
  Marker(webRoot, "orvade_local\\orvadelocal.dat", true);
  Marker(webRoot, "orvade_local\\banco\\orvadelocal.dat", true);
  Marker(webRoot, "orvade_estado\\cad_dn.asp", true);
  InstallationDiscovery run;
  run.getDirIIS();
  run.dirOrvadeLocal = "kept";
  run.Procura_Instalacao_Orvadelocal();
  run.Procura_Instalacao_Orvadeestado();
  EXPECT_FALSE(run.achouOrvadeLocal);
  EXPECT_EQ(run.dirOrvadeLocal, "kept");  // a failed search leaves the folder as it was
  EXPECT_FALSE(run.achouOrvadeEstado);
}

}  // namespace

namespace {

// The folder helpers of the extraction step on a system with drives.
TEST(Folders, AFolderWithoutADriveIsMadeOnDriveC) {
  const std::string name = "orvade-makedir-" + std::to_string(GetCurrentProcessId());
  MakeDir("\\" + name + "\\a\\b");
  EXPECT_TRUE(IsFolder("C:\\" + name + "\\a\\b"));
  MakeDir(name + "\\c");  // no leading separator either
  EXPECT_TRUE(IsFolder("C:\\" + name + "\\c"));
  RemoveTree("C:\\" + name);

  EXPECT_EQ(LastPos("\\", "C:\\a\\b"), 5);
  EXPECT_EQ(LastPos("\\", "name"), 0);
}

}  // namespace
