// Whole runs of a program built with the publisher's key (the tests' key,
// made when the build folder was configured): a package signed with
// orvade-zip sign is applied; a package without its signature, or with one
// that does not match it, is refused with its box before anything is decoded
// or changed, leaving the installation and the database as they were.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "TestInstallation.h"
#include "TestServers.h"

namespace {

std::string KeysFile(const std::string& name) { return std::string(ORVADE_TEST_KEYS_DIR) + "/" + name; }

struct Result {
  int exitCode = -1;
  QString out;
  QString err;
};

int Run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(120000);
  if (output) *output = QString::fromUtf8(process.readAllStandardError());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The signed build of atualizar-orvade, run from the installation's program
// folder (it finds the package and the settings beside itself).
Result RunSignedProgram(const TestInstallation& inst) {
  const QString program = QString::fromStdString(inst.programFolder + "/atualizar-orvade");
  if (!QFile::exists(program)) QFile::copy(ORVADE_BIN_DIR "/atualizar-orvade-assinado", program);
  qputenv("ORVADE_REGISTRY", QByteArray::fromStdString(inst.registryFile));
  QProcess process;
  process.start(program, {});
  process.waitForFinished(120000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// Signs `package` with orvade-zip and the tests' publisher key.
void Sign(const std::string& package) {
  QString err;
  QCOMPARE(
      Run(ORVADE_BIN_DIR "/orvade-zip",
          {"sign", "--key", QString::fromStdString(KeysFile("publisher.pem")), QString::fromStdString(package)}, &err),
      0);
}

// Every file below the web root with its content, the database's folder
// left out (the server may touch its file); what a refused run must leave.
QMap<QString, QByteArray> Snapshot(const TestInstallation& inst) {
  QMap<QString, QByteArray> files;
  const QString root = QString::fromStdString(inst.webRoot);
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = QDir(root).relativeFilePath(path);
    if (name.startsWith("orvade_local/banco")) continue;
    QFile file(path);
    files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>");
  }
  return files;
}

QByteArray ReadBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const std::string& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// How each refusal is made from a package that has just been signed.
enum class Alteration { NoSignature, OtherPackage, Truncated, FlippedPackageByte, OtherCurve, UnreadableSignature };

void Alter(TestInstallation& inst, Alteration alteration) {
  const std::string package = inst.PackagePath(), signature = package + ".sig";
  switch (alteration) {
    case Alteration::NoSignature: QVERIFY(QFile::remove(QString::fromStdString(signature))); break;
    case Alteration::OtherPackage: {
      // The signature of a package with other files, beside this package.
      const QByteArray mine = ReadBytes(package);
      QCOMPARE(
          QString::fromStdString(inst.WritePackage({{"outro.asp", "<% outro %>"}}, TestInstallation::PackagePassword)),
          QString());
      Sign(package);
      WriteBytes(package, mine);
      break;
    }
    case Alteration::Truncated: WriteBytes(signature, ReadBytes(signature).chopped(1)); break;
    case Alteration::FlippedPackageByte: {
      QByteArray bytes = ReadBytes(package);
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
      WriteBytes(package, bytes);
      break;
    }
    case Alteration::OtherCurve: {
      QString err;
      QCOMPARE(Run("openssl",
                   {"dgst", "-sha256", "-sign", QString::fromStdString(KeysFile("other-curve.pem")), "-out",
                    QString::fromStdString(signature), QString::fromStdString(package)},
                   &err),
               0);
      break;
    }
    case Alteration::UnreadableSignature:
      QVERIFY(QFile::remove(QString::fromStdString(signature)));
      QVERIFY(QDir().mkdir(QString::fromStdString(signature)));
      break;
  }
}

}  // namespace

Q_DECLARE_METATYPE(Alteration)

class SignedRunTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void signedPackageIsApplied();
  void refusedPackage_data();
  void refusedPackage();

private:
  // A local installation at patch level 3200 with one file the package would
  // replace, and the package signed beside the program.
  void Prepare(TestInstallation& inst);
};

void SignedRunTest::initTestCase() {
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
}

void SignedRunTest::Prepare(TestInstallation& inst) {
  inst.WriteRegistryWebRoot();
  inst.AddLocalMarker(false);
  inst.WriteGoodSettings();
  QCOMPARE(QString::fromStdString(testdb::CreateFirebird(inst.LocalDatabase(), {{"3.2", "3200"}})), QString());
  WriteBytes(inst.LocalFolder() + "/default.asp", "<% versao anterior %>");
  QCOMPARE(
      QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword)),
      QString());
  Sign(inst.PackagePath());
}

void SignedRunTest::signedPackageIsApplied() {
  TestInstallation inst;
  Prepare(inst);
  const Result result = RunSignedProgram(inst);
  QCOMPARE(result.err, QString());
  QCOMPARE(result.out, QString("Fim da atualização: Atualização finalizada.\n"
                               "Arquivos substituídos: 1. Arquivos adicionados: 2.\n"));
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3201"));
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    QCOMPARE(TestInstallation::ReadFile(inst.LocalFolder() + "/" + name), content);
}

void SignedRunTest::refusedPackage_data() {
  QTest::addColumn<Alteration>("alteration");
  QTest::addColumn<QString>("box");  // {sig} and {zip} stand for the files' paths
  const QString unsigned_ =
      "Erro: O pacote de atualização não está assinado: {sig} não foi encontrado. A aplicação "
      "será finalizada.\n";
  const QString mismatch =
      "Erro: A assinatura {sig} não corresponde ao pacote de atualização {zip}: o pacote não foi "
      "assinado pelo fornecedor do ORVADE ou foi alterado depois de assinado. A aplicação será "
      "finalizada.\n";
  QTest::newRow("no signature") << Alteration::NoSignature << unsigned_;
  QTest::newRow("signature of another package") << Alteration::OtherPackage << mismatch;
  QTest::newRow("truncated signature") << Alteration::Truncated << mismatch;
  QTest::newRow("byte of the package flipped after signing") << Alteration::FlippedPackageByte << mismatch;
  QTest::newRow("signature by a key of another curve") << Alteration::OtherCurve << mismatch;
  QTest::newRow("signature that cannot be read")
      << Alteration::UnreadableSignature
      << "Erro: Não foi possível ler a assinatura do pacote de atualização {sig}: o nome é de uma pasta, não de um "
         "arquivo. A aplicação será finalizada.\n";
}

void SignedRunTest::refusedPackage() {
  QFETCH(Alteration, alteration);
  QFETCH(QString, box);
  TestInstallation inst;
  Prepare(inst);
  Alter(inst, alteration);
  const QMap<QString, QByteArray> before = Snapshot(inst);
  QCOMPARE(before.value("orvade_local/default.asp"), QByteArray("<% versao anterior %>"));

  const Result result = RunSignedProgram(inst);
  QCOMPARE(result.out, QString());
  QCOMPARE(result.err, QString(box)
                           .replace("{sig}", QString::fromStdString(inst.PackagePath() + ".sig"))
                           .replace("{zip}", QString::fromStdString(inst.PackagePath())));
  QCOMPARE(result.exitCode, 1);
  QCOMPARE(Snapshot(inst), before);
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3200"));
}

QTEST_GUILESS_MAIN(SignedRunTest)
#include "tst_runs_signed.moc"
