// Whole runs of the state edition against the real PostgreSQL server: the
// field checks, both database passwords, the box shown, the files in the
// installation folder and the patch level left in the state's database.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "RecordingHost.h"
#include "TestInstallation.h"
#include "TestServers.h"
#include "updater/Edition.h"
#include "updater/UpdateRun.h"

// Drives one complete update per table row, from the fields an operator would fill in to the box,
// files and patch level that result. The data function supplies the inputs and expected results;
// the test function builds a temporary installation, settings file, database and package from
// them, clicks the update button through a recording host, then compares. Everything must be in
// place before the click, because the run reads it all from disk and server. The two helper
// predicates inspect the state folder afterwards, so a refused run can be told apart from a partly
// written one.
Q_DECLARE_METATYPE(BoxIcon)

namespace {

const QString Finished = "Atualização finalizada.";
const QString WrongPasswordError =
    "connection to server at \"127.0.0.2\", port 5432 failed: FATAL:  password authentication failed for user "
    "\"postgres\"";

// True only when each package file exists with exactly the package's content, so one stale or
// absent file is enough to return false.
bool PackageFilesWritten(const TestInstallation& inst) {
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    if (TestInstallation::ReadFile(inst.StateFolder() + "/" + name) != content) return false;
  return true;
}

// Looks at existence alone. It is not the opposite of PackageFilesWritten: with one of several
// files written both the full check fails and this one returns true, which is how a partial write
// is caught.
bool AnyPackageFileWritten(const TestInstallation& inst) {
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    if (QFile::exists(QString::fromStdString(inst.StateFolder() + "/" + name))) return true;
  return false;
}

}  // namespace

class StateRunTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test runs this slot first, and a failure here stops the remaining tests, so a server that
  // is not available is reported once instead of in each row.
  void initTestCase();
  // Qt Test pairs this with wholeRun by the _data suffix and calls wholeRun once for each row
  // added here.
  void wholeRun_data();
  void wholeRun();
};

void StateRunTest::initTestCase() {
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
}

void StateRunTest::wholeRun_data() {
  // Each row must stream its values in this column order and with these types; the names must
  // match the QFETCH calls in wholeRun.
  QTest::addColumn<QString>("state");  // item selected, empty for none
  QTest::addColumn<QString>("server");
  QTest::addColumn<QString>("database");  // created fresh with one row
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("patch");
  QTest::addColumn<QString>("first");   // senhaBancoEstado: "good", "bad" or "missing"
  QTest::addColumn<QString>("second");  // senhaBancoEstadoAlternativa
  QTest::addColumn<bool>("marker");
  QTest::addColumn<QString>("caption");
  // A custom type can be a column only because it is declared as a metatype above.
  QTest::addColumn<BoxIcon>("icon");
  QTest::addColumn<QString>("text");  // "{prefix}" marks a text checked by its start
  QTest::addColumn<QString>("focus");
  QTest::addColumn<QString>("patchAfter");
  QTest::addColumn<bool>("filesWritten");

  const BoxIcon info = BoxIcon::Information, warning = BoxIcon::Warning, error = BoxIcon::Error;
  const QString fim = "Fim da atualização";
  QTest::newRow("success at 3200, SP") << "SP - 11"
                                       << "127.0.0.2"
                                       << "pop11"
                                       << "3.2"
                                       << "3200"
                                       << "good"
                                       << "bad" << true << fim << info << Finished << ""
                                       << "3201" << true;
  // A database already at 3201 is accepted too: the files are written again and the level stays
  // 3201.
  QTest::newRow("success at 3201, RJ") << "RJ - 21"
                                       << "127.0.0.2"
                                       << "pop21"
                                       << "3.2"
                                       << "3201"
                                       << "good"
                                       << "bad" << true << fim << info << Finished << ""
                                       << "3201" << true;
  QTest::newRow("success with a host name") << "AC - 68"
                                            << "localhost"
                                            << "pop68"
                                            << "3.2"
                                            << "3200"
                                            << "good"
                                            << "bad" << true << fim << info << Finished << ""
                                            << "3201" << true;
  // The single expected box is the closing one, which proves that the first refusal was not shown
  // to the user.
  QTest::newRow("first password refused, second accepted: no box until the end")
      << "TO - 63"
      << "127.0.0.2"
      << "pop63"
      << "3.2"
      << "3200"
      << "bad"
      << "good" << true << fim << info << Finished << ""
      << "3201" << true;
  QTest::newRow("both passwords refused: the second error is shown")
      << "SP - 11"
      << "127.0.0.2"
      << "pop11"
      << "3.2"
      << "3200"
      << "bad"
      << "bad" << true << "Erro" << error
      << "Não foi possível se conectar ao banco de dados! Erro: " + WrongPasswordError << ""
      << "3200" << false;
  // Both passwords are good and pop11 exists, so the address is the only reason to fail. Only the
  // start is compared, because the client library adds more text after it.
  QTest::newRow("no server listening")
      << "SP - 11"
      << "127.0.0.3"
      << "pop11"
      << "3.2"
      << "3200"
      << "good"
      << "good" << true << "Erro" << error
      << "{prefix}Não foi possível se conectar ao banco de dados! Erro: connection to server at \"127.0.0.3\", port "
         "5432 failed: Connection refused"
      << ""
      << "3200" << false;
  // The database name follows from the number in the selected item: "MG - 31" asks for pop31
  // although only pop11 was created. The row relies on the server having no pop31 left from
  // elsewhere.
  QTest::newRow("the state's own database is used")
      << "MG - 31"
      << "127.0.0.2"
      << "pop11"
      << "3.2"
      << "3200"
      << "good"
      << "good" << true << "Erro" << error
      << "{prefix}Não foi possível se conectar ao banco de dados! Erro: connection to server at \"127.0.0.2\", port "
         "5432 failed: FATAL:  database \"pop31\" does not exist"
      << ""
      << "3200" << false;
  QTest::newRow("no state selected") << ""
                                     << "127.0.0.2"
                                     << "pop11"
                                     << "3.2"
                                     << "3200"
                                     << "good"
                                     << "good" << true << "Atenção" << warning
                                     << "Por favor, informe a UF de instalação."
                                     << "cmbUF"
                                     << "3200" << false;
  // With both fields empty, one box about the state and focus on cmbUF show that the checks stop
  // at the first empty field.
  QTest::newRow("no state and no server: the state comes first")
      << ""
      << ""
      << "pop11"
      << "3.2"
      << "3200"
      << "good"
      << "good" << true << "Atenção" << warning << "Por favor, informe a UF de instalação."
      << "cmbUF"
      << "3200" << false;
  QTest::newRow("no server") << "SP - 11"
                             << ""
                             << "pop11"
                             << "3.2"
                             << "3200"
                             << "good"
                             << "good" << true << "Atenção" << warning
                             << "Por favor, informe o IP ou nome do servidor do PostgreSQL."
                             << "edtIPServidor"
                             << "3200" << false;
  // Without the state marker the run would end with the not-found box; getting the server warning
  // instead fixes the order of the two checks.
  QTest::newRow("fields are checked before the installation")
      << "SP - 11"
      << ""
      << "pop11"
      << "3.2"
      << "3200"
      << "good"
      << "good" << false << "Atenção" << warning << "Por favor, informe o IP ou nome do servidor do PostgreSQL."
      << "edtIPServidor"
      << "3200" << false;
  // Spaces pass the empty check and reach the connection attempt. What the client library then
  // says is left open, so only the fixed opening is compared.
  QTest::newRow("a server of spaces is not empty")
      << "SP - 11"
      << "  "
      << "pop11"
      << "3.2"
      << "3200"
      << "good"
      << "good" << true << "Erro" << error << "{prefix}Não foi possível se conectar ao banco de dados! Erro: "
      << ""
      << "3200" << false;
  // The caption is that of a warning but the icon is an error, so the program ends. The
  // expectations in wholeRun therefore go by the icon, not the caption.
  QTest::newRow("state installation not found")
      << "SP - 11"
      << "127.0.0.2"
      << "pop11"
      << "3.2"
      << "3200"
      << "good"
      << "good" << false << "Atenção" << error
      << "O sistema ORVADE não foi encontrado neste computador. A aplicação será finalizada."
      << ""
      << "3200" << false;
  // The version must match as text: 3.2.0 is refused where 3.2 is expected.
  QTest::newRow("wrong version") << "SP - 11"
                                 << "127.0.0.2"
                                 << "pop11"
                                 << "3.2.0"
                                 << "3200"
                                 << "good"
                                 << "good" << true << "Erro" << error
                                 << "A versão do sistema ORVADE (3.2.0) é diferente da versão esperada (3.2)."
                                 << ""
                                 << "3200" << false;
  QTest::newRow("wrong patch level") << "SP - 11"
                                     << "127.0.0.2"
                                     << "pop11"
                                     << "3.2"
                                     << "3100"
                                     << "good"
                                     << "good" << true << "Erro" << error
                                     << "A versão de atualização do sistema ORVADE (3100) é diferente da versão "
                                        "esperada."
                                     << ""
                                     << "3100" << false;
  // Empty version and patch leave the table without a row, and the empty patchAfter skips the
  // level check at the end.
  QTest::newRow("no row") << "SP - 11"
                          << "127.0.0.2"
                          << "pop11"
                          << ""
                          << ""
                          << "good"
                          << "good" << true << "Erro" << error << "O sistema ORVADE ainda não foi configurado."
                          << ""
                          << "" << false;
  // The first password is good, yet the run still fails: the alternative setting must be present
  // even when it would not be needed. The text goes on with the path of the settings file, which
  // changes with each temporary installation, hence the prefix.
  QTest::newRow("missing second password setting")
      << "SP - 11"
      << "127.0.0.2"
      << "pop11"
      << "3.2"
      << "3200"
      << "good"
      << "missing" << true << "Erro" << error
      << "{prefix}A configuração \"senhaBancoEstadoAlternativa\" não foi encontrada na seção [senhas] do arquivo "
      << ""
      << "3200" << false;
}

void StateRunTest::wholeRun() {
  QFETCH(QString, state);
  QFETCH(QString, server);
  QFETCH(QString, database);
  QFETCH(QString, version);
  QFETCH(QString, patch);
  QFETCH(QString, first);
  QFETCH(QString, second);
  QFETCH(bool, marker);
  QFETCH(QString, caption);
  QFETCH(BoxIcon, icon);
  QFETCH(QString, text);
  QFETCH(QString, focus);
  QFETCH(QString, patchAfter);
  QFETCH(bool, filesWritten);

  TestInstallation inst;
  QVERIFY(inst.Valid());
  inst.WriteRegistryWebRoot();
  if (marker) inst.AddStateMarker();
  // A local installation beside it must not be touched by the state edition.
  inst.AddLocalMarker(false);

  const std::string good = TestServers::Get().postgresPassword;
  std::map<std::string, std::string> settings = {{"senhaPacote", TestInstallation::PackagePassword}};
  // "missing" leaves the key out of the settings file altogether. A bad password is built from
  // three letters of the key: both senhaBancoEstado and senhaBancoEstadoAlternativa give
  // "ErradaBan".
  auto password = [&](const QString& kind, const char* key) {
    if (kind != "missing") settings[key] = kind == "good" ? good : "Errada" + std::string(key).substr(5, 3);
  };
  password(first, "senhaBancoEstado");
  password(second, "senhaBancoEstadoAlternativa");
  inst.WriteSettings(settings);

  std::vector<std::pair<std::string, std::string>> rows;
  // One filled value is enough to make a row; only when both are empty does the table stay empty.
  if (!version.isEmpty() || !patch.isEmpty()) rows.push_back({version.toStdString(), patch.toStdString()});
  QCOMPARE(QString::fromStdString(testdb::CreatePostgres(database.toStdString(), rows)), QString());
  QCOMPARE(
      QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword)),
      QString());

  RecordingHost host;
  if (!state.isEmpty()) host.SelectState(state.toStdString());
  host.server = server.toStdString();
  UpdateRun run(host, inst.programFolder);
  // Selects the edition and must be set before the click.
  run.tipoInstalacao = Edition::Estado;
  const RunOutcome outcome = run.btnAtualizarClick();

  // Checked before boxes[0] is read: a failed QCOMPARE returns from the test, so an empty list is
  // never indexed. It also rules out an extra box in between.
  QCOMPARE(host.boxes.size(), size_t(1));
  const ShownBox& box = host.boxes[0];
  QCOMPARE(QString::fromStdString(box.caption), caption);
  QCOMPARE(IconName(box.icon), IconName(icon));
  const QString shown = QString::fromStdString(box.text);
  if (text.startsWith("{prefix}")) {
    // The marker "{prefix}" is eight characters long, so mid(8) is the text expected at the start.
    // The whole box is printed on failure.
    QVERIFY2(shown.startsWith(text.mid(8)), qPrintable(shown));
  } else {
    QCOMPARE(shown, text);
  }
  QCOMPARE(QString::fromStdString(host.focus), focus);
  // Warnings keep the window open; every other box ends the program.
  QCOMPARE(host.terminated, icon != BoxIcon::Warning);
  // A warning waits for the user to correct a field; otherwise the closing caption means success
  // and anything else is a failure.
  QCOMPARE(outcome, icon == BoxIcon::Warning          ? RunOutcome::WaitingForInput
                    : caption == "Fim da atualização" ? RunOutcome::Finished
                                                      : RunOutcome::Failed);
  if (!patchAfter.isEmpty())
    QCOMPARE(QString::fromStdString(testdb::PostgresPatchLevels(database.toStdString())), patchAfter);
  // Both helpers are needed: this line alone would let a failed run pass with some of its files
  // already written.
  QCOMPARE(PackageFilesWritten(inst), filesWritten);
  if (!filesWritten) QVERIFY(!AnyPackageFileWritten(inst));
  // The local installation is never the target of the state edition.
  QVERIFY(!QFile::exists(QString::fromStdString(inst.LocalFolder() + "/default.asp")));
}

// Runs without a graphical application object, so no display is needed; the recording host stands
// in for the window.
QTEST_GUILESS_MAIN(StateRunTest)
#include "tst_runs_state.moc"
