/*
 * Builds a throwaway installation for the tests: web root, program folder, registry file, settings
 * and update package. The constructor lays out the folders and publishes the registry file's path
 * in an environment variable, which the destructor removes; the variable belongs to the whole
 * process, so only one installation can be in use at a time. Markers, settings and packages are
 * then written on request. Packages are staged as plain files and packed by an external program,
 * and the packing methods return an empty string for success or a text that says what failed.
 */
#include "TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

#include "TestServers.h"
#include "cipher/AbZipCryKeys.h"
#include "platform/ByteOrder.h"
#include "tests/common/Files.h"

namespace {

// True when `password` passes the encryption header check of every entry of
// the archive `data` (local headers read in order; entries with a data
// descriptor end the walk, their sizes being unknown there).
bool PasswordPassesAnEntryCheck(const std::string& data, const std::string& password) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  size_t at = 0;
  // A local header has 30 fixed bytes, so that many must remain before it is read. The central
  // directory has another signature and so ends the walk.
  while (at + 30 <= data.size() && LoadLE32(bytes + at) == 0x04034B50) {
    const uint16_t flags = LoadLE16(bytes + at + 6);
    // The name and the extra field follow the fixed part, with their lengths at 26 and 28: a
    // 5-character name without extra field puts the data at 35.
    const size_t header = at + 30 + LoadLE16(bytes + at + 26) + LoadLE16(bytes + at + 28);
    if ((flags & 1) == 0 || header + 12 > data.size()) return false;
    // The check byte: the high byte of the time with a data descriptor, else of the CRC.
    const uint8_t check = (flags & 8) ? bytes[at + 11] : bytes[at + 17];
    // The keys change with every byte decrypted, so each entry starts again from the password.
    uint32_t keys[3];
    zipcrypto::InitKeys(keys, password);
    uint8_t head[12];
    std::copy(bytes + header, bytes + header + 12, head);
    zipcrypto::DecryptBytes(keys, head, 12);
    // The first entry that passes settles the answer. Only one byte is compared, so a wrong
    // password gets through about once in 256 entries.
    if (head[11] == check) return true;
    if (flags & 8) return false;
    // The compressed size already includes the 12 encryption bytes, so it is added to the start of
    // the data and not to the end of those bytes.
    at = header + LoadLE32(bytes + at + 18);
  }
  return false;
}

void WriteText(const std::string& path, const std::string& text) {
  testcommon::WriteFile(path, text, {.CreateFolders = true});
}

// Folders that the database server (another user) must reach or write.
void OpenUp(const std::string& path, bool writable) {
  // This replaces the whole set of permissions. On a folder the execute right is what lets another
  // user pass through it.
  QFile::setPermissions(
      QString::fromStdString(path),
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther |
          (writable ? QFileDevice::WriteGroup | QFileDevice::WriteOther : QFileDevice::Permissions()));
}

std::string Folder() {
  const std::string work = TestServers::Get().workFolder;
  return (work.empty() ? QDir::tempPath().toStdString() : work) + "/app-XXXXXX";
}

}  // namespace

const std::string TestInstallation::PackagePassword = "pacotesenha";

TestInstallation::TestInstallation() : dir_(QString::fromStdString(Folder())) {
  root = dir_.path().toStdString();
  // The root comes before what lies below it: a folder closed to the database server's user would
  // block everything inside, however open that is.
  OpenUp(root, false);
  webRoot = root + "/www";
  programFolder = root + "/program";
  registryFile = root + "/registry.reg";
  QDir().mkpath(QString::fromStdString(webRoot));
  QDir().mkpath(QString::fromStdString(programFolder));
  OpenUp(webRoot, false);
  qputenv("ORVADE_REGISTRY", QByteArray::fromStdString(registryFile));
  // A value left in the environment from outside must not reach the tests.
  qunsetenv("ORVADE_SYSTEM_DRIVE");
}

TestInstallation::~TestInstallation() { qunsetenv("ORVADE_REGISTRY"); }

void TestInstallation::WriteRegistry(const std::string& valueLine) {
  std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n";
  // The line goes in as it is, so the caller writes it in .reg syntax with its own quotes and
  // escapes. An empty one leaves the key present without a value.
  if (!valueLine.empty()) text += valueLine + "\r\n";
  WriteText(registryFile, text);
}

void TestInstallation::AddLocalMarker(bool inBanco) {
  QDir().mkpath(QString::fromStdString(LocalFolder() + "/banco"));
  OpenUp(LocalFolder(), false);
  // The database server creates the database file in banco/.
  OpenUp(LocalFolder() + "/banco", true);
  // With inBanco the marker file is left out, and the banco folder alone marks the installation.
  if (!inBanco) WriteText(LocalFolder() + "/orvadelocal.dat", "marker");
}

void TestInstallation::AddStateMarker() { WriteText(StateFolder() + "/cad_dn.asp", "<% ' marker %>"); }

void TestInstallation::WriteSettings(const std::map<std::string, std::string>& values) {
  std::string text = "[senhas]\n";
  // Values are written without quoting, and a key left out of the map is simply missing from the
  // file.
  for (const auto& [key, value] : values) text += key + "=" + value + "\n";
  WriteText(programFolder + "/atualizarOrvade.ini", text);
}

void TestInstallation::WriteGoodSettings() {
  const TestServers& servers = TestServers::Get();
  WriteSettings({{"senhaPacote", PackagePassword},
                 {"senhaBancoLocal", servers.firebirdPassword},
                 {"senhaBancoEstado", servers.postgresPassword},
                 {"senhaBancoEstadoAlternativa", "ALTERNATIVA2024"}});
}

const std::map<std::string, std::string>& TestInstallation::DefaultFiles() {
  static const std::map<std::string, std::string> files = {
      {"default.asp", "<% Response.Write(\"ORVADE 3.2 patch 3201\") %>\r\n"},
      {"cad/cad_pessoa.asp", std::string(5000, 'x') + "\r\nfim\r\n"},
      {"cad/js/valida.js", "function valida() { return true; }\n"},
  };
  return files;
}

QStringList TestInstallation::StagePackageFiles(const std::map<std::string, std::string>& files) {
  const std::string staging = root + "/staging";
  // Files of an earlier package would otherwise stay in the staging folder beside the new ones.
  QDir(QString::fromStdString(staging)).removeRecursively();
  QStringList names;
  for (const auto& [name, content] : files) {
    WriteText(staging + "/" + name, content);
    names << QString::fromStdString(name);
  }
  return names;
}

std::string TestInstallation::WritePackage(const std::map<std::string, std::string>& files, const std::string& password,
                                           const std::vector<std::string>& zipOptions) {
  const std::string staging = root + "/staging";
  const QStringList names = StagePackageFiles(files);
  QProcess zip;
  zip.setWorkingDirectory(QString::fromStdString(staging));
  QStringList arguments = {"-q", "-X"};
  for (const std::string& option : zipOptions) arguments << QString::fromStdString(option);
  if (!password.empty()) arguments << "-P" << QString::fromStdString(password);
  arguments << QString::fromStdString(PackagePath()) << names;
  // Packages with a wrong password are tried again, because each run of zip encrypts with new
  // random bytes. With three entries, a package lets the real password through by chance about 3
  // times in 256.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // zip adds to an archive that already exists, so the last attempt has to go first.
    QFile::remove(QString::fromStdString(PackagePath()));
    zip.start("zip", arguments);
    if (!zip.waitForFinished(30000) || zip.exitCode() != 0)
      return "zip failed: " + zip.readAllStandardError().toStdString();
    if (password.empty() || password == PackagePassword ||
        !PasswordPassesAnEntryCheck(testcommon::ReadFile(PackagePath()), PackagePassword))
      return {};
  }
  return "zip kept writing packages that let the real password through";
}

std::string TestInstallation::WriteAesPackage(const std::map<std::string, std::string>& files,
                                              const std::string& password) {
  const std::string staging = root + "/staging";
  const QStringList names = StagePackageFiles(files);
  // 7zz also adds to an existing archive, which would keep entries of an earlier package.
  QFile::remove(QString::fromStdString(PackagePath()));
  QProcess sevenZip;
  sevenZip.setWorkingDirectory(QString::fromStdString(staging));
  sevenZip.start("7zz", QStringList{"a", "-tzip", "-bd", "-mem=AES256", QString::fromStdString("-p" + password),
                                    QString::fromStdString(PackagePath())}
                            << names);
  // The exit code means something only after a normal exit, so the status is looked at first.
  if (!sevenZip.waitForFinished(30000) || sevenZip.exitStatus() != QProcess::NormalExit || sevenZip.exitCode() != 0)
    return "7zz failed: " + sevenZip.readAllStandardError().toStdString();
  return {};
}

std::string TestInstallation::ReadFile(const std::string& path) {
  // A file that cannot be read gives a fixed text, so a comparison fails with a readable value
  // instead of an exception.
  return testcommon::TryReadFile(path).value_or("<missing>");
}
