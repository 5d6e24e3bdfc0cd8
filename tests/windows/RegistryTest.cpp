// The registry object against the system's real registry. Each test works in
// a key of its own under HKEY_LOCAL_MACHINE\Software and removes it afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryAccess.h"

namespace {

// Writes values with plain Windows calls through key_ and reads them back through TRegistry, so
// the two sides share no code. A reader first gets its root, then opens a key, then reads; with no
// key open, a read gives empty text. The process id in the key's name keeps test programs running
// side by side apart. Creating keys below HKEY_LOCAL_MACHINE normally takes administrator rights,
// so the fixture needs more than the object it tests.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    keyPath_ = "Software\\OrvadeRegistryTest" + std::to_string(GetCurrentProcessId());
    // No registry view is named, so the key lands in the view native to the test program. The
    // object reads the 64-bit view by default, so the tests count on a 64-bit build.
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
        ERROR_SUCCESS);
  }
  void TearDown() override {
    // TearDown also runs after SetUp has failed, and then key_ is still null.
    if (key_) RegCloseKey(key_);
    // Deletes the whole tree, because some tests make subkeys and a plain delete refuses a key
    // that has them.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath_.c_str());
  }

  void Put(const char* name, DWORD type, const void* data, DWORD size) {
    // A fatal check in a helper leaves only the helper; the calling test goes on.
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  void PutText(const char* name, DWORD type, const std::string& text) {
    // The size of registry text counts its ending NUL, so even the empty string is stored as one
    // byte.
    Put(name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }

  // The leading backslash makes OpenKey start at the root instead of below the key that is open.
  std::string AbsoluteKey() const { return "\\" + keyPath_; }

  std::string keyPath_;
  HKEY key_ = nullptr;
};

TEST_F(RegistryTest, TextValuesAreReadAsStoredWithoutExpansion) {
  struct Case {
    DWORD type;
    std::string stored;
  };
  // A variable such as %SystemDrive% has to come back letter for letter under both text types, and
  // a trailing backslash is kept.
  const Case cases[] = {
      {REG_SZ, "E:\\sites"},
      {REG_SZ, "E:\\sites\\"},
      {REG_EXPAND_SZ, "%SystemDrive%\\inetpub\\wwwroot"},
      {REG_EXPAND_SZ, "%SYSTEMDRIVE%\\inetpub\\wwwroot"},
      {REG_SZ, "%SystemDrive%\\inetpub\\wwwroot"},
      {REG_SZ, "D:\\Caf\xE9"},  // ANSI text stays in the ANSI code page
      {REG_SZ, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Replaces the text and the type left by the round before; the new TRegistry in each round
    // opens the key afresh.
    PutText("PathWWWRoot", c.type, c.stored);
    TRegistry registry;
    registry.SetRootKey(TRegistryRootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(AbsoluteKey(), false));
    EXPECT_TRUE(registry.ValueExists("PathWWWRoot"));
    EXPECT_EQ(registry.ReadString("PathWWWRoot"), c.stored);
    // Value names ignore case, as the system's do.
    EXPECT_EQ(registry.ReadString("pathwwwroot"), c.stored);
  }
}

TEST_F(RegistryTest, TextStopsAtTheFirstNulCharacter) {
  const char stored[] = "C:\\one\0C:\\two\0";
  // sizeof gives 15 bytes: two paths of six characters, the two NULs written out and the one the
  // literal adds. The read must end after the first six.
  Put("PathWWWRoot", REG_SZ, stored, sizeof stored);
  TRegistry registry;
  registry.SetRootKey(TRegistryRootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKey(AbsoluteKey(), false));
  EXPECT_EQ(registry.ReadString("PathWWWRoot"), "C:\\one");
}

TEST_F(RegistryTest, NonTextValuesRaiseTheReadError) {
  const DWORD number = 80;
  const unsigned char bytes[] = {1, 2, 3};
  const char multi[] = "a\0b\0";
  const unsigned long long wide = 1;
  struct Case {
    const char* what;
    DWORD type;
    const void* data;
    DWORD size;
  };
  const Case cases[] = {
      {"dword", REG_DWORD, &number, sizeof number},
      {"binary", REG_BINARY, bytes, sizeof bytes},
      {"multi-string", REG_MULTI_SZ, multi, sizeof multi},
      {"qword", REG_QWORD, &wide, sizeof wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("PathWWWRoot", c.type, c.data, c.size);
    TRegistry registry;
    registry.SetRootKey(TRegistryRootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(AbsoluteKey(), false));
    // Caught by hand rather than with EXPECT_THROW, because the message is checked as well. It
    // names the value and not the type, so one text serves all four cases.
    try {
      registry.ReadString("PathWWWRoot");
      ADD_FAILURE() << "no error raised";
    } catch (const ERegistryException& error) {
      EXPECT_EQ(error.Message, "Invalid data type for 'PathWWWRoot'");
    }
  }
}

TEST_F(RegistryTest, MissingValueReadsAsEmptyText) {
  TRegistry registry;
  registry.SetRootKey(TRegistryRootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKey(AbsoluteKey(), false));
  // ValueExists is what tells a missing value from a stored empty one, since ReadString gives ""
  // for both.
  EXPECT_FALSE(registry.ValueExists("PathWWWRoot"));
  EXPECT_EQ(registry.ReadString("PathWWWRoot"), "");
}

TEST_F(RegistryTest, MissingKeyIsNotOpenedAndNotCreated) {
  const std::string missing = keyPath_ + "\\Missing";
  TRegistry registry;
  registry.SetRootKey(TRegistryRootKey::LocalMachine);
  EXPECT_FALSE(registry.OpenKey("\\" + missing, false));
  // After the failed open no key is open, and reading then gives empty text instead of raising an
  // error.
  EXPECT_EQ(registry.ReadString("PathWWWRoot"), "");
  HKEY probe = nullptr;
  // Asks the system directly, because the false from OpenKey alone would not show whether the key
  // had been created on the way.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, missing.c_str(), 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
  if (probe) RegCloseKey(probe);
}

TEST_F(RegistryTest, OpeningWithCreateMakesTheKey) {
  const std::string created = keyPath_ + "\\Created";
  TRegistry registry;
  registry.SetRootKey(TRegistryRootKey::LocalMachine);
  // The second argument is what allows creation; the same kind of path with false fails in the
  // test above.
  ASSERT_TRUE(registry.OpenKey("\\" + created, true));
  HKEY probe = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, created.c_str(), 0, KEY_READ, &probe), ERROR_SUCCESS);
  if (probe) RegCloseKey(probe);
}

TEST_F(RegistryTest, RelativeKeysOpenBelowTheOpenKey) {
  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExA(key_, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
  const std::string stored = "inside";
  RegSetValueExA(child, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                 static_cast<DWORD>(stored.size() + 1));
  RegCloseKey(child);

  TRegistry registry;
  registry.SetRootKey(TRegistryRootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKey(AbsoluteKey(), false));
  // Without a leading backslash the name is looked up below the key opened on the line before, so
  // the order of these two calls matters.
  ASSERT_TRUE(registry.OpenKey("Child", false));
  EXPECT_EQ(registry.ReadString("Name"), "inside");
  // An absolute path is taken from the root again, whatever key is open.
  ASSERT_TRUE(registry.OpenKey(AbsoluteKey() + "\\Child", false));
  EXPECT_EQ(registry.ReadString("Name"), "inside");
}

TEST_F(RegistryTest, ChangingTheRootClosesTheKey) {
  PutText("PathWWWRoot", REG_SZ, "C:\\web");
  TRegistry registry;
  registry.SetRootKey(TRegistryRootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKey(AbsoluteKey(), false));
  // Setting the same root again still closes the key, so a caller has to open its key after every
  // SetRootKey.
  registry.SetRootKey(TRegistryRootKey::LocalMachine);
  EXPECT_EQ(registry.RootKey(), TRegistryRootKey::LocalMachine);
  // The value is stored, yet the text is empty because no key is open any more.
  EXPECT_EQ(registry.ReadString("PathWWWRoot"), "");
}

TEST_F(RegistryTest, ReadOnlyAccessIsEnoughToRead) {
  PutText("PathWWWRoot", REG_SZ, "C:\\web");
  TRegistry registry(RegistryKeyRead);
  registry.SetRootKey(TRegistryRootKey::LocalMachine);
  ASSERT_TRUE(registry.OpenKey(AbsoluteKey(), false));
  EXPECT_EQ(registry.ReadString("PathWWWRoot"), "C:\\web");
}

TEST(RegistryAccess, KeysAreOpenedForReadingInThe64BitView) {
  // All rights (the default) and read rights alike: reading is all the object
  // does, and it must work without administrator rights.
  EXPECT_EQ(RegistryOpenAccess(RegistryKeyAllAccess), static_cast<std::uint32_t>(KEY_READ | KEY_WOW64_64KEY));
  EXPECT_EQ(RegistryOpenAccess(RegistryKeyRead), static_cast<std::uint32_t>(KEY_READ | KEY_WOW64_64KEY));
  // The rights shrink to reading but the caller's 32-bit view is kept, and the 64-bit flag must
  // not be added: the two flags exclude each other.
  EXPECT_EQ(RegistryOpenAccess(KEY_ALL_ACCESS | KEY_WOW64_32KEY),
            static_cast<std::uint32_t>(KEY_READ | KEY_WOW64_32KEY));
}

TEST_F(RegistryTest, TheViewAskedForIsTheViewRead) {
  // The same key in the 32-bit view (Software\Wow6432Node) holds another text.
  PutText("PathWWWRoot", REG_SZ, "C:\\view64");
  HKEY key32 = nullptr;
  // Windows keeps separate copies of Software for 32-bit and 64-bit programs, so the same path
  // with this flag makes a second key beside the fixture's.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                            nullptr, &key32, nullptr),
            ERROR_SUCCESS);
  const std::string text32 = "C:\\view32";
  RegSetValueExA(key32, "PathWWWRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(text32.c_str()),
                 static_cast<DWORD>(text32.size() + 1));
  RegCloseKey(key32);

  struct Case {
    std::uint32_t access;
    const char* expected;
  };
  const Case cases[] = {
      {RegistryKeyAllAccess, "C:\\view64"},
      {RegistryKeyRead, "C:\\view64"},
      {RegistryKeyRead | KEY_WOW64_32KEY, "C:\\view32"},
  };
  // Expected texts differ by view only, so a reader that ignored the flag would return
  // "C:\\view64" in the last case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    TRegistry registry(c.access);
    registry.SetRootKey(TRegistryRootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(AbsoluteKey(), false));
    EXPECT_EQ(registry.ReadString("PathWWWRoot"), c.expected);
  }
  // TearDown deletes only the key in the program's own view, so the 32-bit one is removed here.
  // This call takes a single key without subkeys, which is enough as none were made.
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, keyPath_.c_str(), KEY_WOW64_32KEY, 0);
}

}  // namespace
