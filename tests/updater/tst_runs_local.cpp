// Whole runs of the local edition against the real Firebird server: the box
// shown, the files in the installation folder and the patch level left in
// the database.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "RecordingHost.h"
#include "TestInstallation.h"
#include "TestServers.h"
#include "updater/Edition.h"
#include "updater/UpdateRun.h"

// Runs the whole update inside the test process, with a recording host that keeps the boxes so
// that they can be compared. Each row of the main table names a scenario; the test builds the
// installation, database and package for it, starts the run as the button would, and compares box,
// outcome, patch level and files. A second test leaves out settings and checks that the run stops
// before it touches anything. BoxIcon is declared a metatype because it travels through a data
// column.
Q_DECLARE_METATYPE(BoxIcon)

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

const QString Finished = "Atualização finalizada.";

// Text of the extraction box for this installation, with E given.
QString ExtractionBox(const TestInstallation& inst, const QString& error) {
  return QString::fromStdString("Erro ao descompactar arquivo de " + inst.PackagePath() + " para " +
                                inst.LocalFolder() + ": ") +
         error + " A aplicação será finalizada.";
}

// Compares contents, not just presence, so an old file left under the right name counts as not
// written.
bool PackageFilesWritten(const TestInstallation& inst) {
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    if (TestInstallation::ReadFile(inst.LocalFolder() + "/" + name) != content) return false;
  return true;
}

// Looks only for existence, so even an empty or half-written file counts. It is not the opposite
// of PackageFilesWritten: after a partial extraction this one is true and the other false.
bool AnyPackageFileWritten(const TestInstallation& inst) {
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    if (QFile::exists(QString::fromStdString(inst.LocalFolder() + "/" + name))) return true;
  return false;
}

}  // namespace

class LocalRunTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void wholeRun_data();
  void wholeRun();
  void missingSettings_data();
  void missingSettings();
};

void LocalRunTest::initTestCase() {
  // Failing here skips the test functions, so a missing server does not show up as a failure of
  // each row.
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
}

// Each row gives the state before the run and the box, patch level and files expected after it.
// Texts in braces are resolved by wholeRun. An empty patchAfter leaves out the check of the
// database, and "some" in the last column leaves out the check of the files.
void LocalRunTest::wholeRun_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QString>("version");  // the row written before the run
  QTest::addColumn<QString>("patch");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<BoxIcon>("icon");
  QTest::addColumn<QString>("text");  // "{extract}E" stands for the extraction box with E
  QTest::addColumn<QString>("patchAfter");
  QTest::addColumn<QString>("files");  // "all", "none" or "some"

  const BoxIcon info = BoxIcon::Information, error = BoxIcon::Error;
  QTest::newRow("success at 3200") << "plain"
                                   << "3.2"
                                   << "3200"
                                   << "Fim da atualização" << info << Finished << "3201"
                                   << "all";
  // The level that the update itself writes is accepted as a start, so the same update can be run
  // again and leaves 3201 in place.
  QTest::newRow("success at 3201") << "plain"
                                   << "3.2"
                                   << "3201"
                                   << "Fim da atualização" << info << Finished << "3201"
                                   << "all";
  // The marker is written in its other place, and the installation must be found all the same.
  QTest::newRow("success, marker in banco only") << "bancoMarker"
                                                 << "3.2"
                                                 << "3200"
                                                 << "Fim da atualização" << info << Finished << "3201"
                                                 << "all";
  // The scenario adds a second row, 3.1 at 3100, which would be refused on its own. The run still
  // succeeds and raises both rows, hence "3201,3201".
  QTest::newRow("success, several rows all marked") << "severalRows"
                                                    << "3.2"
                                                    << "3200"
                                                    << "Fim da atualização" << info << Finished << "3201,3201"
                                                    << "all";
  QTest::newRow("success, existing files replaced") << "existingFiles"
                                                    << "3.2"
                                                    << "3200"
                                                    << "Fim da atualização" << info << Finished << "3201"
                                                    << "all";
  QTest::newRow("success, package with AES-256 entries") << "aesPackage"
                                                         << "3.2"
                                                         << "3200"
                                                         << "Fim da atualização" << info << Finished << "3201"
                                                         << "all";
  // This box has the information icon although the run fails; the outcome check in wholeRun goes
  // by the caption, not by the icon.
  QTest::newRow("web server root not found") << "noRegistry"
                                             << "3.2"
                                             << "3200"
                                             << "Localizando Instalação do IIS" << info
                                             << "Nenhuma instalação do IIS localizada \rA aplicação será finalizada."
                                             << "3200"
                                             << "none";
  // Version and patch are empty because no database is created when there is no installation to
  // hold it.
  QTest::newRow("installation not found")
      << "noInstallation"
      << ""
      << ""
      << "Atenção" << error << "O sistema ORVADE não foi encontrado neste computador. A aplicação será finalizada."
      << ""
      << "none";
  // The version is compared as text: "3.20" equals 3.2 as a number but is refused, and so is "3.2
  // " with its trailing space. The message has to show the value as it was read.
  for (const char* version : {"3.2.0", "3.20", "3.2 ", "3.1"})
    QTest::newRow(qPrintable(QString("wrong version '%1'").arg(version)))
        << "plain" << version << "3200"
        << "Erro" << error
        << QString("A versão do sistema ORVADE (%1) é diferente da versão esperada (3.2).").arg(version) << "3200"
        << "none";
  // Both values are wrong and only the version is reported, so the version must be checked before
  // the patch level.
  QTest::newRow("wrong version and wrong patch level: version only")
      << "plain"
      << "3.3"
      << "3300"
      << "Erro" << error << "A versão do sistema ORVADE (3.3) é diferente da versão esperada (3.2)."
      << "3300"
      << "none";
  // 3199 and 3202 lie just outside the two accepted levels, 3200 and 3201. The empty level and the
  // one with a trailing space show that the text has to match exactly. For the empty level
  // patchAfter is empty too, so the database is not compared.
  for (const char* patch : {"3199", "3202", "", "3200 "})
    QTest::newRow(qPrintable(QString("wrong patch level '%1'").arg(patch)))
        << "plain"
        << "3.2" << patch << "Erro" << error
        << QString("A versão de atualização do sistema ORVADE (%1) é diferente da versão esperada.").arg(patch) << patch
        << "none";
  // The version table exists but holds no row, which must give its own message and not the one for
  // a failed read.
  QTest::newRow("no row") << "noRow"
                          << ""
                          << ""
                          << "Erro" << error << "O sistema ORVADE ainda não foi configurado."
                          << ""
                          << "none";
  QTest::newRow("wrong database password")
      << "wrongDbPassword"
      << "3.2"
      << "3200"
      << "Erro" << error
      << "Não foi possível se conectar ao banco de dados! Erro: Your user name and password are not defined. Ask "
         "your database administrator to set up a Firebird login."
      << "3200"
      << "none";
  // Only the start of the message is fixed, as the rest is the database's own error text. There is
  // no table left to read a level from, so patchAfter is empty.
  QTest::newRow("no version table") << "noTable"
                                    << "3.2"
                                    << "3200"
                                    << "Erro" << error << "{prefix}Erro ao selecionar a versão do sistema ORVADE: "
                                    << ""
                                    << "none";
  QTest::newRow("missing package") << "noPackage"
                                   << "3.2"
                                   << "3200"
                                   << "Erro" << error << "{extract}File not found"
                                   << "3200"
                                   << "none";
  // A file of zero bytes gives a different error from a file with content that is no archive, so
  // each has its own row.
  QTest::newRow("empty package") << "emptyPackage"
                                 << "3.2"
                                 << "3200"
                                 << "Erro" << error << "{extract}Invalid Stream"
                                 << "3200"
                                 << "none";
  QTest::newRow("package is not a ZIP") << "notZip"
                                        << "3.2"
                                        << "3200"
                                        << "Erro" << error << "{extract}Unhandled Archive Type"
                                        << "3200"
                                        << "none";
  // The error names an entry: the password is found to be wrong when that entry is extracted, not
  // when the package is opened. No file may be left behind even so.
  QTest::newRow("wrong package password: nothing written")
      << "wrongPackagePassword"
      << "3.2"
      << "3200"
      << "Erro" << error << "{extract}cad/cad_pessoa.asp: Cannot extract file - invalid password"
      << "3200"
      << "none";
  // Other entries may already be in place when this one fails, so the files are not checked. What
  // matters is that the level stays at 3200.
  QTest::newRow("entry that cannot be written: patch level kept") << "unwritableEntry"
                                                                  << "3.2"
                                                                  << "3200"
                                                                  << "Erro" << error << "{extractPrefix}default.asp: "
                                                                  << "3200"
                                                                  << "some";
}

void LocalRunTest::wholeRun() {
  QFETCH(QString, scenario);
  QFETCH(QString, version);
  QFETCH(QString, patch);
  QFETCH(QString, caption);
  QFETCH(BoxIcon, icon);
  QFETCH(QString, text);
  QFETCH(QString, patchAfter);
  QFETCH(QString, files);

  TestInstallation inst;
  QVERIFY(inst.Valid());
  // Web root and marker are each left out by one scenario only, so each failed search is tested
  // with the other condition met.
  if (scenario != "noRegistry") inst.WriteRegistryWebRoot();
  if (scenario != "noInstallation") inst.AddLocalMarker(scenario == "bancoMarker");
  inst.WriteGoodSettings();
  // Written after the good settings, so that these values count: the package password stays right
  // and only the database password is wrong.
  if (scenario == "wrongDbPassword") {
    inst.WriteSettings({{"senhaPacote", TestInstallation::PackagePassword}, {"senhaBancoLocal", "errada123"}});
  }

  // The rows must be in place before the run, as it reads version and patch level from them.
  // "noRow" passes an empty list, which still creates the database.
  if (scenario != "noInstallation") {
    Rows rows;
    if (scenario != "noRow") rows.push_back({version.toStdString(), patch.toStdString()});
    // Added after the row under test, with a version and level that the checks would refuse.
    if (scenario == "severalRows") rows.push_back({"3.1", "3100"});
    QCOMPARE(QString::fromStdString(testdb::CreateFirebird(inst.LocalDatabase(), rows)), QString());
  }
  if (scenario == "noTable") {
    // Drop the table through the test's own client: the read then fails.
    QCOMPARE(QString::fromStdString(testdb::DropFirebirdTable(inst.LocalDatabase())), QString());
  }

  if (scenario == "noPackage") {
    // nothing beside the program
  } else if (scenario == "emptyPackage") {
    // Opening for writing creates the file, and nothing is written to it. The object closes it at
    // the end of the block, before the run starts.
    QFile file(QString::fromStdString(inst.PackagePath()));
    QVERIFY(file.open(QIODevice::WriteOnly));
  } else if (scenario == "notZip") {
    QFile file(QString::fromStdString(inst.PackagePath()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("This is a text file, not an archive.\n");
  } else if (scenario == "aesPackage") {
    QCOMPARE(QString::fromStdString(
                 inst.WriteAesPackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword)),
             QString());
  } else {
    // The settings keep the right password in both cases; only the package is made with another
    // one.
    const std::string password = scenario == "wrongPackagePassword" ? "outrasenha" : TestInstallation::PackagePassword;
    QCOMPARE(QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), password)), QString());
  }
  if (scenario == "existingFiles") {
    QVERIFY(QDir().mkpath(QString::fromStdString(inst.LocalFolder() + "/cad")));
    // The file is closed when the block ends, so the old text is on disk before the run replaces
    // it. PackageFilesWritten later fails if that text is still there.
    QFile old(QString::fromStdString(inst.LocalFolder() + "/cad/cad_pessoa.asp"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old version");
  }
  // Creating the subfolder makes default.asp itself a folder that is not empty, so it cannot
  // simply be replaced by a file.
  if (scenario == "unwritableEntry") {
    // A folder stands where the entry's file must go.
    QVERIFY(QDir().mkpath(QString::fromStdString(inst.LocalFolder() + "/default.asp/in-the-way")));
  }

  RecordingHost host;
  UpdateRun run(host, inst.programFolder);
  // The edition must be chosen before the button's method is called, since the run depends on it.
  run.tipoInstalacao = Edition::Local;
  const RunOutcome outcome = run.btnAtualizarClick();

  // Exactly one box, on success and on failure alike. QCOMPARE leaves the test when it fails, so
  // boxes[0] is read only if it exists.
  QCOMPARE(host.boxes.size(), size_t(1));
  const ShownBox& box = host.boxes[0];
  QCOMPARE(QString::fromStdString(box.caption), caption);
  QCOMPARE(IconName(box.icon), IconName(icon));
  const QString shown = QString::fromStdString(box.text);
  // The numbers passed to mid are the lengths of the markers: 9 for "{extract}", 15 for
  // "{extractPrefix}" and 8 for "{prefix}". The closing brace keeps the first from matching the
  // second.
  if (text.startsWith("{extract}")) {
    QCOMPARE(shown, ExtractionBox(inst, text.mid(9)));
  } else if (text.startsWith("{extractPrefix}")) {
    QVERIFY2(shown.startsWith(ExtractionBox(inst, text.mid(15)).chopped(int(strlen(" A aplicação será finalizada.")))),
             qPrintable(shown));
    // The box built here has no cause after "default.asp: ", so a longer text shows that the run
    // added one.
    QVERIFY2(shown.size() > ExtractionBox(inst, text.mid(15)).size(), qPrintable(shown));
  } else if (text.startsWith("{prefix}")) {
    // The text must go on after the fixed start, so a message without the database's error fails.
    QVERIFY2(shown.startsWith(text.mid(8)) && shown.size() > text.size() - 8, qPrintable(shown));
  } else {
    QCOMPARE(shown, text);
  }
  // The program is told to end after a successful run as well as after a failed one.
  QVERIFY(host.terminated);
  // Only the caption of the finished box stands for success, so the information box about the
  // missing web server counts as a failure.
  QCOMPARE(outcome, caption == "Fim da atualização" ? RunOutcome::Finished : RunOutcome::Failed);

  if (!patchAfter.isEmpty())
    QCOMPARE(QString::fromStdString(testdb::FirebirdPatchLevels(inst.LocalDatabase())), patchAfter);
  if (files == "all") QVERIFY(PackageFilesWritten(inst));
  if (files == "none") QVERIFY(!AnyPackageFileWritten(inst));
}

// Each row lists the keys that are written; the one missing for a local run must be named in the
// box together with the file's path.
void LocalRunTest::missingSettings_data() {
  QTest::addColumn<bool>("fileExists");
  QTest::addColumn<QString>("present");  // keys written, ',' separated
  QTest::addColumn<QString>("text");     // {ini} stands for the file's path
  QTest::newRow("no settings file")
      << false << ""
      << "O arquivo de configuração {ini} não foi encontrado. A aplicação será finalizada.";
  QTest::newRow("no package password")
      << true << "senhaBancoLocal"
      << "A configuração \"senhaPacote\" não foi encontrada na seção [senhas] do arquivo {ini}. A aplicação será "
         "finalizada.";
  // Both passwords for the state edition are present, so they must not be accepted in place of the
  // local one.
  QTest::newRow("no local database password")
      << true << "senhaPacote,senhaBancoEstado,senhaBancoEstadoAlternativa"
      << "A configuração \"senhaBancoLocal\" não foi encontrada na seção [senhas] do arquivo {ini}. A aplicação "
         "será finalizada.";
}

void LocalRunTest::missingSettings() {
  QFETCH(bool, fileExists);
  QFETCH(QString, present);
  QFETCH(QString, text);
  TestInstallation inst;
  // The web root can be found, so achouIIS still being false at the end shows that the settings
  // are checked before the search begins.
  inst.WriteRegistryWebRoot();
  inst.AddLocalMarker(false);
  // Database and package are both good, which leaves the missing setting as the only reason to
  // fail.
  QCOMPARE(QString::fromStdString(testdb::CreateFirebird(inst.LocalDatabase(), {{"3.2", "3200"}})), QString());
  QCOMPARE(
      QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword)),
      QString());
  if (fileExists) {
    std::map<std::string, std::string> values;
    // The value is a dummy: the run has to stop at the missing key before it uses any password. An
    // empty list gives no keys, thanks to SkipEmptyParts.
    for (const QString& key : present.split(',', Qt::SkipEmptyParts)) values[key.toStdString()] = "valor";
    inst.WriteSettings(values);
  }
  RecordingHost host;
  UpdateRun run(host, inst.programFolder);
  run.tipoInstalacao = Edition::Local;
  QCOMPARE(run.btnAtualizarClick(), RunOutcome::Failed);
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(host.boxes[0].caption, std::string("Erro"));
  QCOMPARE(host.boxes[0].icon, BoxIcon::Error);
  // The path is put in at this point because the temporary folder is not known when the data rows
  // are made.
  QCOMPARE(QString::fromStdString(host.boxes[0].text),
           QString(text).replace("{ini}", QString::fromStdString(inst.programFolder + "/atualizarOrvade.ini")));
  QVERIFY(host.terminated);
  // Nothing was touched: no search result used, no file, the database as it was.
  QVERIFY(!run.discovery.achouIIS);
  QVERIFY(!AnyPackageFileWritten(inst));
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3200"));
}

QTEST_GUILESS_MAIN(LocalRunTest)
#include "tst_runs_local.moc"
