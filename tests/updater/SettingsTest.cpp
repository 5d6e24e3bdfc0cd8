// The settings file read the same way on every system: the same bytes give
// the same values with libinih on Linux and with GetPrivateProfileStringA on
// Windows (this program also runs under Wine).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "updater/Edition.h"
#include "updater/Messages.h"
#include "updater/ProfileFile.h"
#include "updater/Settings.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

#ifdef _WIN32
// The tests compare messages that hold the whole path, so they must join folder and file name with
// the separator that the loader uses on this system.
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

using testcommon::WriteFile;

struct ProfileCase {
  // Also becomes the test's name, so two rows must still differ once everything but letters and
  // digits is an underscore.
  const char* name;
  std::string file;                     // the whole settings file
  std::optional<std::string> expected;  // senhaPacote as read; nullopt: absent
};

// Each row: a file as written by hand, and what both readers must return.
const ProfileCase Cases[] = {
    {"plain", "[senhas]\nsenhaPacote=abcdefgh\n", "abcdefgh"},
    {"semicolon inside", "[senhas]\nsenhaPacote=ab;cd\n", "ab;cd"},
    {"semicolon after a space is no comment", "[senhas]\nsenhaPacote=ab ;cd\n", "ab ;cd"},
    {"hash inside and first", "[senhas]\nsenhaPacote=#a#b\n", "#a#b"},
    {"equals signs", "[senhas]\nsenhaPacote=a=b==\n", "a=b=="},
    {"quote inside", "[senhas]\nsenhaPacote=a\"b\n", "a\"b"},
    {"every special character", "[senhas]\nsenhaPacote=;\"=#'x\n", ";\"=#'x"},
    {"non-ASCII letters in UTF-8", "[senhas]\nsenhaPacote=sen\xC3\xA7\xC3\xA3o\xE2\x82\xAC\n",
     "sen\xC3\xA7\xC3\xA3o\xE2\x82\xAC"},
    {"non-ASCII letter in an 8-bit code page", "[senhas]\nsenhaPacote=a\xE7\xE3z\n", "a\xE7\xE3z"},
    {"spaces and tabs around name and value", "[senhas]\n  senhaPacote \t= \t abc def \t\n", "abc def"},
    {"quotes keep spaces", "[senhas]\nsenhaPacote=\" abc \"\n", " abc "},
    {"single quotes go too", "[senhas]\nsenhaPacote='abc'\n", "abc"},
    {"only one pair of quotes goes", "[senhas]\nsenhaPacote=\"\"abc\"\"\n", "\"abc\""},
    {"an unmatched quote stays", "[senhas]\nsenhaPacote=\"abc\n", "\"abc"},
    {"different quotes stay", "[senhas]\nsenhaPacote=\"abc'\n", "\"abc'"},
    {"a lone quote stays", "[senhas]\nsenhaPacote=\"\n", "\""},
    {"empty value is present", "[senhas]\nsenhaPacote=\n", ""},
    {"CR LF line ends", "[senhas]\r\nsenhaPacote=abc\r\nsenhaBancoLocal=x\r\n", "abc"},
    {"no line end at the end", "[senhas]\nsenhaPacote=abc", "abc"},
    {"names without regard to case", "[SENHAS]\nSENHAPACOTE=abc\n", "abc"},
    {"the first of two counts", "[senhas]\nsenhaPacote=first\nsenhaPacote=second\n", "first"},
    {"a line without '=' is skipped", "[senhas]\nnonsense\nsenhaPacote=abc\n", "abc"},
    {"comment lines", "[senhas]\n; comment\n# comment\nsenhaPacote=abc\n", "abc"},
    {"indented line is no continuation", "[senhas]\nsenhaBancoLocal=x\n  senhaPacote=abc\n", "abc"},
    {"a long value", "[senhas]\nsenhaPacote=" + std::string(5000, 'k') + "\n", std::string(5000, 'k')},
    {"commented out with a semicolon", "[senhas]\n;senhaPacote=abc\n", std::nullopt},
    {"commented out with a hash", "[senhas]\n#senhaPacote=abc\n", std::nullopt},
    {"in another section", "[outra]\nsenhaPacote=abc\n[senhas]\nsenhaBancoLocal=x\n", std::nullopt},
    {"before any section", "senhaPacote=abc\n[senhas]\nsenhaBancoLocal=x\n", std::nullopt},
    {"a colon in the name", "[senhas]\nsenhaPacote:x=abc\n", std::nullopt},
    {"another key only", "[senhas]\nsenhaPacoteX=abc\n", std::nullopt},
};

// Adds no set-up: the row comes from the parameter, and the test body makes its own folder, so no
// row sees another's file.
class ProfileFileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileFileTest, ReadsAsWindowsDoes) {
  const ProfileCase& c = GetParam();
  testcommon::TempFolder folder;
  const std::string path = folder.Path() + Separator + "case.ini";
  WriteFile(path, c.file);
  ProfileValues values;
  // Reading succeeds for the rows without the key too: absence shows in the map, while a false
  // result is kept for a file that cannot be read.
  ASSERT_TRUE(ReadProfileSection(path, "senhas", values));
  const auto found = values.find("senhaPacote");
  if (!c.expected) {
    // The message is built only when the check fails, which is just when found points at an entry,
    // so the end iterator is not dereferenced.
    EXPECT_EQ(found, values.end()) << "read: [" << found->second << "]";
  } else {
    ASSERT_NE(found, values.end());
    // Compared apart from the text so that a cut value shows its length at once, for example 4095
    // against 5000.
    EXPECT_EQ(found->second.size(), c.expected->size());
    // EXPECT_TRUE and the cut to 80 characters keep the 5000-character row from filling the output
    // when it fails.
    EXPECT_TRUE(found->second == *c.expected) << "read: [" << found->second.substr(0, 80) << "]";
  }
}

// gtest finds this by argument lookup, so it must stay in the namespace of ProfileCase. Without it
// a failing row would be shown as a dump of its bytes.
void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ProfileFileTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                           // gtest takes only letters, digits and underscores in a test name and
                           // refuses duplicates. "quotes keep spaces" becomes quotes_keep_spaces,
                           // and the quoted equals sign between two spaces in another row becomes
                           // five underscores.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(ProfileFile, AMissingFileCannotBeRead) {
  testcommon::TempFolder folder;
  ProfileValues values;
  // The folder exists and only the file is missing; the map must come back empty, so a caller
  // cannot take leftovers for settings.
  EXPECT_FALSE(ReadProfileSection(folder.Path() + Separator + "none.ini", "senhas", values));
  EXPECT_TRUE(values.empty());
}

TEST(ProfileFile, EveryKeyOfTheSectionIsRead) {
  testcommon::TempFolder folder;
  const std::string path = folder.Path() + Separator + "all.ini";
  WriteFile(path,
            "[senhas]\nsenhaPacote=p;1\nsenhaBancoLocal=\"l 2\"\nsenhaBancoEstado=e#3\n"
            "senhaBancoEstadoAlternativa=A=4\n[outra]\nx=y\n");
  ProfileValues values;
  ASSERT_TRUE(ReadProfileSection(path, "senhas", values));
  // Four keys belong to the section, and x of the next one must not be among them. The size is
  // checked before the lookups because operator[] would itself add a missing key.
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(values["senhaPacote"], "p;1");
  EXPECT_EQ(values["senhaBancoLocal"], "l 2");
  EXPECT_EQ(values["senhaBancoEstado"], "e#3");
  EXPECT_EQ(values["senhaBancoEstadoAlternativa"], "A=4");
}

// The settings of an edition, as the run loads them.
TEST(Settings, EachEditionReadsItsPasswords) {
  testcommon::TempFolder folder;
  // LoadSettings is given the folder and adds the file name itself, so the file must carry exactly
  // this name. The values contain a semicolon, a quote, a hash, an equals sign and a UTF-8 letter,
  // to show that they pass through the loader unchanged.
  WriteFile(folder.Path() + Separator + SettingsFileName,
            "[senhas]\nsenhaPacote=pa;co\"te\nsenhaBancoLocal=lo#cal\nsenhaBancoEstado=es=tado\n"
            "senhaBancoEstadoAlternativa=ALT\xC3\x89RN\n");
  // One object per edition: with a shared one, a value left by the first load could hide a key
  // that the second failed to read.
  UpdateSettings local, state;
  std::string problem;
  ASSERT_TRUE(LoadSettings(folder.Path(), Edition::Local, local, problem)) << problem;
  EXPECT_EQ(local.senhaPacote, "pa;co\"te");
  EXPECT_EQ(local.senhaBancoLocal, "lo#cal");
  EXPECT_EQ(local.senhaBancoEstado, "");  // not needed by the local edition
  ASSERT_TRUE(LoadSettings(folder.Path(), Edition::Estado, state, problem)) << problem;
  EXPECT_EQ(state.senhaPacote, "pa;co\"te");
  EXPECT_EQ(state.senhaBancoEstado, "es=tado");
  EXPECT_EQ(state.senhaBancoEstadoAlternativa, "ALT\xC3\x89RN");
}

TEST(Settings, MissingFileAndMissingKeyNameWhatIsMissing) {
  testcommon::TempFolder folder;
  const std::string path = folder.Path() + Separator + SettingsFileName;
  UpdateSettings settings;
  std::string problem;
  EXPECT_FALSE(LoadSettings(folder.Path(), Edition::Local, settings, problem));
  EXPECT_EQ(problem, msg::ConfiguracaoAusente(path));

  // The first key is present and the second is commented out, so the load gets past the package
  // password and must name the second key as the missing one.
  WriteFile(path, "[senhas]\nsenhaPacote=abc\n;senhaBancoLocal=commented\n");
  EXPECT_FALSE(LoadSettings(folder.Path(), Edition::Local, settings, problem));
  EXPECT_EQ(problem, msg::ChaveAusente(path, "senhaBancoLocal"));
  // The message names the key, never a value.
  EXPECT_EQ(problem.find("abc"), std::string::npos);
}

TEST(Settings, AFolderInPlaceOfTheFileIsMissing) {
  testcommon::TempFolder folder;
  const std::string path = folder.Path() + Separator + SettingsFileName;
  // Linux lets a folder be opened for reading and fails only at the read, so a check of the
  // opening alone would not notice this case.
  std::filesystem::create_directory(path);
  UpdateSettings settings;
  std::string problem;
  EXPECT_FALSE(LoadSettings(folder.Path(), Edition::Local, settings, problem));
  EXPECT_EQ(problem, msg::ConfiguracaoAusente(path));
}

// Recovery quotes the settings' problem inside its own box, which ends the
// application once.
TEST(Settings, AProblemQuotedByThePendingRecoveryBoxEndsTheApplicationOnce) {
  const std::string ending = "A aplicação será finalizada.";
  // Two problems are the settings' own messages; the third is plain text from elsewhere, which
  // must come out with the same single ending.
  for (const std::string& problem :
       {msg::ConfiguracaoAusente("/p/atualizarOrvade.ini"),
        msg::ChaveAusente("/p/atualizarOrvade.ini", "senhaBancoLocal"), std::string("connection refused")}) {
    SCOPED_TRACE(problem);
    const std::string box = msg::AtualizacaoPendente("/www/orvade_local", problem, "/www/journal");
    // find gives the first occurrence, so finding it exactly at the end proves two things at once:
    // the box closes with the sentence, and does not contain it earlier.
    EXPECT_EQ(box.find(ending), box.size() - ending.size());
    // Only the beginning is looked for, since the end of the problem may be changed when it is
    // quoted. The shortest one, "connection refused", has 18 characters, so it is compared whole.
    EXPECT_NE(box.find(problem.substr(0, 20)), std::string::npos);
  }
}

}  // namespace
