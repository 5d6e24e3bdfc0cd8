// The headless program atualizar-orvade, run as a separate process from a
// copy beside the test's package and settings: its output, its exit codes,
// and that no password ever reaches the terminal.
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "TestInstallation.h"
#include "TestServers.h"

namespace {

// Starts the built program as a child process in a temporary installation and judges it from
// outside: exit code, both output streams, installed files and the patch level in the database.
// Local tests build a working installation first and then vary one thing, such as the package
// password, the terminal or the network. One helper launches the program, directly or through a
// wrapper command, and gathers the result that the tests compare. Another searches both streams
// for the passwords in use.
struct Result {
  int exitCode = -1;
  QString out;
  QString err;
};

// Copies the program next to the installation's settings and package (it
// finds them beside itself) and runs it, optionally inside `wrapper`.
Result RunProgram(const TestInstallation& inst, const QStringList& arguments, const QStringList& wrapper = {},
                  const QString& workingFolder = {}) {
  const QString program = QString::fromStdString(inst.programFolder + "/atualizar-orvade");
  // Copied once per installation: a test that runs the program several times, as the state edition
  // does, finds the copy already there.
  if (!QFile::exists(program)) QFile::copy(ORVADE_BIN_DIR "/atualizar-orvade", program);
  QProcess process;
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  if (wrapper.isEmpty()) {
    process.start(program, arguments);
  } else {
    // The wrapper's first word is the command and the rest its arguments; the program's path and
    // its own arguments follow. The wrapper must therefore end where a command to run is expected.
    process.start(wrapper.first(), wrapper.mid(1) + QStringList{program} + arguments);
  }
  // The wait comes before the reads because the exit code is valid only once the process has
  // ended, and by then both pipes hold all its output. It lasts at most 120 seconds.
  process.waitForFinished(120000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// Builds a local installation that the program can update: web root, marker, settings, a database
// with one row at version 3.2, and a package under the right password. A test that wants a failure
// changes one part afterwards, so that the failure has a single cause.
void PrepareLocal(TestInstallation& inst, const char* patch = "3200") {
  inst.WriteRegistryWebRoot();
  inst.AddLocalMarker(false);
  inst.WriteGoodSettings();
  QCOMPARE(QString::fromStdString(testdb::CreateFirebird(inst.LocalDatabase(), {{"3.2", patch}})), QString());
  QCOMPARE(
      QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword)),
      QString());
}

// Looks for the package password and the passwords of both database servers in standard output and
// in standard error, whichever edition was run.
void NoPasswordIn(const Result& result) {
  const TestServers& servers = TestServers::Get();
  for (const std::string& secret :
       {TestInstallation::PackagePassword, servers.firebirdPassword, servers.postgresPassword}) {
    QVERIFY(!result.out.contains(QString::fromStdString(secret)));
    QVERIFY(!result.err.contains(QString::fromStdString(secret)));
  }
}

}  // namespace

class HeadlessTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void commandLine_data();
  void commandLine();
  void localSuccessUsesTheProgramsFolder();
  void progressLineOnATerminalOnly();
  void failurePrintsTheBoxAndExitsWithOne();
  void webServerNotFoundPrintsBothSentences();
  void databaseServerStopped();
  void stateEdition();
};

void HeadlessTest::initTestCase() {
  // A failure in initTestCase makes Qt Test skip the test functions, so a missing server is
  // reported once instead of as many unrelated failures.
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
}

// Help is a normal answer: code 0 and text on standard output. Wrong arguments give code 2 and
// text on standard error, which keeps them apart from a failed update, whose code is 1.
void HeadlessTest::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("outStart");
  QTest::addColumn<QString>("errStart");
  QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: atualizar-orvade"
                        << "";
  QTest::newRow("unknown option") << QStringList{"--force"} << 2 << ""
                                  << "atualizar-orvade: unknown argument \"--force\"";
  QTest::newRow("unknown edition") << QStringList{"--edicao", "federal"} << 2 << ""
                                   << "atualizar-orvade: --edicao must be local or estado";
  QTest::newRow("state not in the list") << QStringList{"--edicao", "estado", "--uf", "XX - 00"} << 2 << ""
                                         << "atualizar-orvade: unknown state \"XX - 00\"";
  QTest::newRow("option without value") << QStringList{"--servidor"} << 2 << ""
                                        << "atualizar-orvade: --servidor needs a value";
}

void HeadlessTest::commandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, outStart);
  QFETCH(QString, errStart);
  // The test adds no settings, database or package, so the arguments must be judged before any of
  // these is needed.
  TestInstallation inst;
  const Result result = RunProgram(inst, arguments);
  QCOMPARE(result.exitCode, exitCode);
  // An empty expectation means that the stream must be silent. It needs its own branch because
  // startsWith with an empty text is true for any output.
  QVERIFY2(outStart.isEmpty() ? result.out.isEmpty() : result.out.startsWith(outStart), qPrintable(result.out));
  QVERIFY2(errStart.isEmpty() ? result.err.isEmpty() : result.err.startsWith(errStart), qPrintable(result.err));
}

void HeadlessTest::localSuccessUsesTheProgramsFolder() {
  TestInstallation inst;
  PrepareLocal(inst);
  // A package in the current folder that would fail (other password) must not be used.
  TestInstallation decoy;
  QCOMPARE(QString::fromStdString(decoy.WritePackage(TestInstallation::DefaultFiles(), "outrasenha")), QString());
  // The child inherits this process's environment, so the variable must be set before the program
  // starts.
  qputenv("ORVADE_REGISTRY", QByteArray::fromStdString(inst.registryFile));
  // The decoy's folder is only the working folder. If the program looked for its package there,
  // the other password would stop the extraction and the checks below would fail.
  const Result result = RunProgram(inst, {}, {}, QString::fromStdString(decoy.programFolder));
  // The package's three files are all new to this installation.
  QCOMPARE(result.out, QString("Fim da atualização: Atualização finalizada.\n"
                               "Arquivos substituídos: 0. Arquivos adicionados: 3.\n"));
  QCOMPARE(result.err, QString());
  QCOMPARE(result.exitCode, 0);
  // The database started at 3200, so 3201 shows that the run also raised the patch level.
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3201"));
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    QCOMPARE(TestInstallation::ReadFile(inst.LocalFolder() + "/" + name), content);
  NoPasswordIn(result);
}

// The output above went to pipes, which keep only the boxes; on a terminal the
// run shows a progress line, which the finished box then replaces.
void HeadlessTest::progressLineOnATerminalOnly() {
  TestInstallation inst;
  PrepareLocal(inst);
  qputenv("ORVADE_REGISTRY", QByteArray::fromStdString(inst.registryFile));
  // The program's output goes to a pseudo-terminal, copied to the pipe.
  const QStringList onTerminal{"python3", "-c", "import pty, sys; sys.exit(pty.spawn(sys.argv[1:]) >> 8)"};
  const Result result = RunProgram(inst, {}, onTerminal);
  QCOMPARE(result.exitCode, 0);
  // "Atualizando... 100%" has 19 characters, so 19 spaces between two carriage returns wipe the
  // line and put the cursor back at its start.
  const QString blank = "\r" + QString(QString("Atualizando... 100%").size(), ' ') + "\r";
  // The last progress text, the blanks and the box must follow each other directly, which shows
  // that the line is wiped before the box is printed. The check stops before the line end, which a
  // terminal may change.
  QVERIFY2(result.out.contains("\rAtualizando... 0%") &&
               result.out.contains("\rAtualizando... 100%" + blank + "Fim da atualização: Atualização finalizada."),
           qPrintable(result.out));
  NoPasswordIn(result);
}

void HeadlessTest::failurePrintsTheBoxAndExitsWithOne() {
  TestInstallation inst;
  PrepareLocal(inst);
  // This package takes the place of the good one from PrepareLocal; the settings keep the right
  // password, so the two no longer match.
  QCOMPARE(QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), "outrasenha")), QString());
  const Result result = RunProgram(inst, {});
  QCOMPARE(result.exitCode, 1);
  // The box of a failed run goes to standard error, so standard output stays empty.
  QCOMPARE(result.out, QString());
  QCOMPARE(result.err, QString::fromStdString("Erro: Erro ao descompactar arquivo de " + inst.PackagePath() + " para " +
                                              inst.LocalFolder() +
                                              ": cad/cad_pessoa.asp: Cannot extract file - invalid password A "
                                              "aplicação será finalizada.\n"));
  // The level is still 3200: a failed extraction must not mark the database as updated.
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3200"));
  NoPasswordIn(result);
}

void HeadlessTest::webServerNotFoundPrintsBothSentences() {
  TestInstallation inst;
  // No web root is written to the registry file, so the search for the web server finds nothing
  // and the run ends there.
  inst.WriteGoodSettings();
  const Result result = RunProgram(inst, {});
  QCOMPARE(result.exitCode, 1);
  // The two sentences are parted by a carriage return in the box itself, as the local run tests
  // expect; printed here, they are parted by a newline.
  QCOMPARE(
      result.err,
      QString("Localizando Instalação do IIS: Nenhuma instalação do IIS localizada \nA aplicação será finalizada.\n"));
}

void HeadlessTest::databaseServerStopped() {
  // The program runs in a network namespace of its own, whose loopback has no
  // database server: to the program the server is down, while the real one
  // keeps serving the other tests.
  QProcess probe;
  probe.start("unshare", {"-n", "true"});
  if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
    QSKIP("needs unshare -n (root) to take the database server away");
  TestInstallation inst;
  PrepareLocal(inst);
  // A new network namespace starts with its loopback down, so it is brought up first. RunProgram
  // appends the program's path after the script, where sh takes it as $0 and the remaining words
  // as "$@". exec then replaces the shell with the program.
  const Result result = RunProgram(inst, {}, {"unshare", "-n", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\""});
  QCOMPARE(result.exitCode, 1);
  QCOMPARE(result.out, QString());
  // Only the start is compared, as the database client may add details after this sentence.
  QVERIFY2(result.err.startsWith("Erro: Não foi possível se conectar ao banco de dados! Erro: Unable to complete "
                                 "network request to host \"localhost\"."),
           qPrintable(result.err));
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3200"));
  // No file may be installed either: the failed connection has to stop the run before extraction.
  QVERIFY(!QFile::exists(QString::fromStdString(inst.LocalFolder() + "/default.asp")));
  NoPasswordIn(result);
}

void HeadlessTest::stateEdition() {
  TestInstallation inst;
  inst.WriteRegistryWebRoot();
  inst.AddStateMarker();
  inst.WriteGoodSettings();
  // The test expects the run for "PE - 81" to update this database; its patch level is read back
  // below.
  QCOMPARE(QString::fromStdString(testdb::CreatePostgres("pop81", {{"3.2", "3200"}})), QString());
  QCOMPARE(
      QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword)),
      QString());

  // Three runs share one installation. The first two lack the state or the server and must be
  // refused without changing the database, because the third needs it still at 3200.
  Result result = RunProgram(inst, {"--edicao", "estado"});
  QCOMPARE(result.exitCode, 1);
  QCOMPARE(result.err, QString("Atenção: Por favor, informe a UF de instalação.\n"));

  result = RunProgram(inst, {"--edicao", "estado", "--uf", "PE - 81"});
  QCOMPARE(result.exitCode, 1);
  QCOMPARE(result.err, QString("Atenção: Por favor, informe o IP ou nome do servidor do PostgreSQL.\n"));
  QCOMPARE(testdb::PostgresPatchLevels("pop81"), std::string("3200"));

  // One installed file is replaced, the other two are new.
  QVERIFY(QFile(QString::fromStdString(inst.StateFolder() + "/default.asp")).open(QIODevice::WriteOnly));
  // A loopback address other than the usual one still reaches this machine, and it has to be given
  // through the option.
  result = RunProgram(inst, {"--edicao", "estado", "--uf", "PE - 81", "--servidor", "127.0.0.2"});
  QCOMPARE(result.out, QString("Fim da atualização: Atualização finalizada.\n"
                               "Arquivos substituídos: 1. Arquivos adicionados: 2.\n"));
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(testdb::PostgresPatchLevels("pop81"), std::string("3201"));
  NoPasswordIn(result);
}

QTEST_GUILESS_MAIN(HeadlessTest)
#include "tst_headless.moc"
