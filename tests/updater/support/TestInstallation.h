// A complete installation for one test, in a folder of its own: the web
// server root with the markers, the registry file that names it, the program
// folder with its settings and package, and the database.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TestInstallation {
public:
  TestInstallation();
  ~TestInstallation();

  bool Valid() const { return dir_.isValid(); }
  std::string root;           // the test's own folder
  std::string webRoot;        // root/www
  std::string programFolder;  // root/program
  std::string registryFile;   // root/registry.reg (ORVADE_REGISTRY points here)

  std::string LocalFolder() const { return webRoot + "/orvade_local"; }
  std::string StateFolder() const { return webRoot + "/orvade_estado"; }
  std::string LocalDatabase() const { return LocalFolder() + "/banco/orvadelocal.dat"; }
  std::string PackagePath() const { return programFolder + "/file.zip"; }

  // A registry file in the export format, with `valueLine` under the IIS key
  // (for example "\"PathWWWRoot\"=\"/x\""); an empty line writes no value.
  void WriteRegistry(const std::string& valueLine);
  // The usual case: PathWWWRoot = webRoot as a plain text value.
  void WriteRegistryWebRoot() { WriteRegistry("\"PathWWWRoot\"=\"" + webRoot + "\""); }

  // Marker files: the local one in the installation folder or in banco/, the
  // state one.
  void AddLocalMarker(bool inBanco);
  void AddStateMarker();

  // atualizarOrvade.ini with these keys in [senhas] (values as given).
  void WriteSettings(const std::map<std::string, std::string>& values);
  // The four passwords: the package's and the servers' real ones.
  void WriteGoodSettings();
  static const std::string PackagePassword;

  // Builds file.zip with the real zip program from `files` (stored name ->
  // content), encrypted with `password`. Returns an error text.
  // `zipOptions` are added to the zip program's (for example "-0": stored).
  // zip gives each entry a random encryption header whose last byte checks the
  // password, so another password passes that check once in 256 entries. A
  // package made with another password than PackagePassword is therefore
  // written again until PackagePassword fails the check of every entry, so
  // that the updater always meets a wrong password, never a lucky one.
  std::string WritePackage(const std::map<std::string, std::string>& files, const std::string& password,
                           const std::vector<std::string>& zipOptions = {});
  // The same files in a package that 7-Zip writes with AES-256 entries.
  std::string WriteAesPackage(const std::map<std::string, std::string>& files, const std::string& password);
  static const std::map<std::string, std::string>& DefaultFiles();

  // Reads a file below the installation folder; "<missing>" when absent.
  static std::string ReadFile(const std::string& path);

private:
  // Writes `files` below root/staging, afresh; returns their names.
  QStringList StagePackageFiles(const std::map<std::string, std::string>& files);

  QTemporaryDir dir_;
};
