// Whole runs that fail at each phase of an update against the real database
// servers, runs killed at every step of the swap, and successful runs over an
// existing installation: the box shown, the whole installation tree byte for
// byte, the patch level, and nothing left behind anywhere.
#include <sys/mount.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "RecordingHost.h"
#include "TestInstallation.h"
#include "TestServers.h"
#include "tests/common/Files.h"
#include "tests/common/ZipWriter.h"
#include "updater/Edition.h"
#include "updater/UpdateRecovery.h"
#include "updater/UpdateRun.h"
#include "transaction/UpdateTransaction.h"
#include "unzipper/AbUnzper.h"

Q_DECLARE_METATYPE(BoxIcon)

namespace {

using Tree = QMap<QString, QString>;  // relative path -> kind, permissions and content hash

const QString DatabaseFile = "banco/orvadelocal.dat";
// Makes the local database refuse the patch mark: every update of the
// configuration table raises an exception of its own.
const char* const kRefusePatchMarkFirebird =
    "create exception e_bloqueio 'tabela bloqueada para a atualizacao';\n"
    "set term ^;\n"
    "create trigger tb_bloqueio for tb_configuracao_micro before update as\n"
    "begin exception e_bloqueio; end^\n"
    "set term ;^\ncommit;\n";

// Everything below `folder` (hidden entries included, links not followed)
// except the database file, which the database server itself rewrites.
Tree Digest(const std::string& folder) {
  Tree tree;
  const QString root = QString::fromStdString(folder);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const QString relative = QDir(root).relativeFilePath(info.filePath());
    if (relative == DatabaseFile) continue;
    QString value = (info.isSymLink() ? "link "
                     : info.isDir()   ? "folder "
                                      : "file ") +
                    QString::number(int(info.permissions()), 16);
    if (info.isFile() && !info.isSymLink()) {
      QFile file(info.filePath());
      if (!file.open(QIODevice::ReadOnly)) {
        value += " unreadable";
      } else {
        value += " " + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
      }
    }
    tree[relative] = value;
  }
  return tree;
}

// Names directly in `folder`.
QStringList NamesIn(const std::string& folder) {
  return QDir(QString::fromStdString(folder))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Files the tests plant, with the folders above them.
const testcommon::WriteOptions WithFolders{.CreateFolders = true};

void MakeReadOnly(const std::string& path) {
  QVERIFY(QFile::setPermissions(QString::fromStdString(path),
                                QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// The installation as an administrator would have it before the update: some
// files the package replaces (one read-only), some it does not know.
void WriteOldInstallation(const std::string& folder, bool readOnlyReplaced) {
  testcommon::WriteFile(folder + "/default.asp", "<% ' old default %>\r\n", WithFolders);
  testcommon::WriteFile(folder + "/cad/cad_pessoa.asp", "old pessoa", WithFolders);
  testcommon::WriteFile(folder + "/cad/antigo.asp", "a file that the package does not have", WithFolders);
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += char(i * 7);
  testcommon::WriteFile(folder + "/img/logo.gif", binary, WithFolders);
  if (readOnlyReplaced) MakeReadOnly(folder + "/cad/cad_pessoa.asp");
}

// A small tmpfs at `path` for the time of a test; unmounted (lazily, should
// the database server still hold a file there) when the test ends.
class TmpfsMount {
public:
  TmpfsMount(const std::string& path, const std::string& size) : path_(path) {
    const std::string options = "size=" + size + ",mode=0755";
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) problem_ = std::string("mounting a tmpfs was refused: ") + strerror(errno);
  }
  ~TmpfsMount() {
    if (mounted_ && umount(path_.c_str()) != 0) umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Problem() const { return problem_; }

private:
  std::string path_;
  bool mounted_ = false;
  std::string problem_;
};

// The system's temporary folder of the run under test is one of the test's
// own, so that a temporary file left behind shows.
class PrivateTemp {
public:
  explicit PrivateTemp(const std::string& folder) : folder_(folder), old_(qgetenv("TMPDIR")) {
    QDir().mkpath(QString::fromStdString(folder));
    qputenv("TMPDIR", QByteArray::fromStdString(folder));
  }
  ~PrivateTemp() {
    if (old_.isEmpty()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", old_);
    }
  }
  const std::string& Folder() const { return folder_; }

private:
  std::string folder_;
  QByteArray old_;
};

// Runs a script through isql-fb on the installation's database.
QString RunIsql(const TestInstallation& inst, const QString& script) {
  QProcess isql;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ISC_PASSWORD", QString::fromStdString(TestServers::Get().firebirdPassword));
  isql.setProcessEnvironment(environment);
  isql.start("isql-fb", {"-q", "-b", "-user", "SYSDBA", QString::fromStdString("127.0.0.1:" + inst.LocalDatabase())});
  isql.write(script.toUtf8());
  isql.closeWriteChannel();
  if (!isql.waitForFinished(30000) || isql.exitCode() != 0)
    return "isql-fb failed: " + QString::fromUtf8(isql.readAllStandardError() + isql.readAllStandardOutput());
  return {};
}

// Statements on a state database, as the test's own client.
QString RunPostgres(const std::string& database, const QStringList& statements) {
  return QString::fromStdString(testdb::PostgresScript(database, statements.join(";\n").toStdString() + ";\n"));
}

// The state databases that a test makes (pop63, and pop63_fora while it is
// made unreachable) do not outlive it.
struct StateDatabasesDroppedAtEnd {
  bool state;
  ~StateDatabasesDroppedAtEnd() {
    if (state)
      RunPostgres("postgres",
                  {"drop database if exists pop63 with (force)", "drop database if exists pop63_fora with (force)"});
  }
};

// An installation of the edition found through the registry, its settings
// beside the program, its database at version 3.2, patch 3200 (the state
// edition's is pop63, "TO - 63"), its old files (cad_pessoa.asp read-only
// with `readOnlyReplaced`), and the default package as file.zip unless the
// test writes its own. Callers stop when QTest::currentTestFailed().
void PrepareUpdate(TestInstallation& inst, bool state, bool readOnlyReplaced, bool defaultPackage = true) {
  inst.WriteRegistryWebRoot();
  inst.WriteGoodSettings();
  if (state) {
    inst.AddStateMarker();
    QCOMPARE(testdb::CreatePostgres("pop63", {{"3.2", "3200"}}), std::string());
  } else {
    inst.AddLocalMarker(false);
    QCOMPARE(testdb::CreateFirebird(inst.LocalDatabase(), {{"3.2", "3200"}}), std::string());
  }
  WriteOldInstallation(state ? inst.StateFolder() : inst.LocalFolder(), readOnlyReplaced);
  if (defaultPackage)
    QCOMPARE(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword), std::string());
}

// The patch levels of the database that PrepareUpdate made.
std::string PatchLevel(const TestInstallation& inst, bool state) {
  return state ? testdb::PostgresPatchLevels("pop63") : testdb::FirebirdPatchLevels(inst.LocalDatabase());
}

// Flips one byte inside the data of the package's first entry, which the
// zip program wrote stored (-0): the entry still decrypts, but its CRC fails.
void DamageFirstEntryData(const std::string& package) {
  QFile file(QString::fromStdString(package));
  QVERIFY(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  QVERIFY(bytes.size() > 100 && bytes.startsWith("PK\x03\x04"));
  const int nameLength = uchar(bytes[26]) | uchar(bytes[27]) << 8;
  const int extraLength = uchar(bytes[28]) | uchar(bytes[29]) << 8;
  const int data = 30 + nameLength + extraLength + 12;  // after the encryption header
  bytes[data + 100] = char(bytes[data + 100] ^ 0x55);
  QVERIFY(file.seek(0));
  QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QString ExtractionBox(const std::string& package, const std::string& folder, const QString& error) {
  return QString::fromStdString("Erro ao descompactar arquivo de " + package + " para " + folder + ": ") + error +
         " A aplicação será finalizada.";
}

uint64_t Clusters(uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; }

}  // namespace

class TransactionRunTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void failingPhase_data();
  void failingPhase();
  void successOverOldInstallation_data();
  void successOverOldInstallation();
  void killedAtEveryStep();
  void recoveryBoxAtStart();
  void killedAfterThePatchMark_data();
  void killedAfterThePatchMark();
  void patchMarkAnsweredWithAnError_data();
  void patchMarkAnsweredWithAnError();
  void failedRestoreKeepsTheBackup();
  void logRecordsEachRun_data();
  void logRecordsEachRun();
  void unplaceableEntries_data();
  void unplaceableEntries();
  void secondUpdaterLeavesTheFirstAlone();
  void incompletePlan();
};

void TransactionRunTest::initTestCase() {
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
}

void TransactionRunTest::failingPhase_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("text");  // {extract}E: the extraction box; {mark}E...: the patch mark box
  QTest::newRow("unreplaceable target: a folder where the package has a file")
      << "folderInTheWay"
      << "Erro"
      << "{extract}default.asp: Is a directory A instalação não foi alterada.";
  QTest::newRow("unreplaceable target, installation on another volume (copies)")
      << "folderInTheWayOtherVolume"
      << "Erro"
      << "{extract}default.asp: Is a directory A instalação não foi alterada.";
  QTest::newRow("CRC failure caught while staging") << "badCrc"
                                                    << "Erro"
                                                    << "{extract}cad/cad_pessoa.asp: Failed CRC Check";
  QTest::newRow("file system too full for staging") << "fullFileSystem"
                                                    << "Erro"
                                                    << "{space}";
  QTest::newRow("patch mark refused by the Firebird database") << "markRefusedFirebird"
                                                               << "Erro"
                                                               << "{mark}tabela bloqueada para a atualizacao";
  QTest::newRow("patch mark refused by the PostgreSQL database")
      << "markRefusedPostgres"
      << "Erro"
      << "{mark}cannot execute UPDATE in a read-only transaction";
}

void TransactionRunTest::failingPhase() {
  QFETCH(QString, scenario);
  QFETCH(QString, caption);
  QFETCH(QString, text);

  TestInstallation inst;
  QVERIFY(inst.Valid());
  PrivateTemp temp(inst.root + "/tmp");
  const bool state = scenario == "markRefusedPostgres";
  // The state database made read-only below does not outlive the test.
  const StateDatabasesDroppedAtEnd dropAtEnd{state};
  std::unique_ptr<TmpfsMount> volume;
  if (scenario == "fullFileSystem" || scenario == "folderInTheWayOtherVolume") {
    volume = std::make_unique<TmpfsMount>(inst.webRoot, scenario == "fullFileSystem" ? "3m" : "64m");
    if (!volume->Mounted()) QSKIP(volume->Problem().c_str());
  }
  const std::string folder = state ? inst.StateFolder() : inst.LocalFolder();
  PrepareUpdate(inst, state, true, false);
  if (QTest::currentTestFailed()) return;

  std::map<std::string, std::string> files = TestInstallation::DefaultFiles();
  if (scenario == "fullFileSystem") files["big/dados.bin"] = std::string(6 << 20, 'z');
  QCOMPARE(inst.WritePackage(files, TestInstallation::PackagePassword,
                             scenario == "badCrc" ? std::vector<std::string>{"-0"} : std::vector<std::string>{}),
           std::string());
  if (scenario == "badCrc") DamageFirstEntryData(inst.PackagePath());
  if (scenario.startsWith("folderInTheWay")) {
    QVERIFY(QFile::remove(QString::fromStdString(folder + "/default.asp")));
    testcommon::WriteFile(folder + "/default.asp/in-the-way.txt", "a folder stands where the package has a file",
                          WithFolders);
  }
  if (scenario == "markRefusedFirebird") {
    QCOMPARE(RunIsql(inst, kRefusePatchMarkFirebird), QString());
  }
  if (scenario == "markRefusedPostgres") {
    // The state database is read-only for every new session: the version is
    // read, the patch mark refused.
    QCOMPARE(RunPostgres("postgres", {"alter database pop63 set default_transaction_read_only = on"}), QString());
  }
  const Tree before = Digest(folder);
  QVERIFY(before.contains("default.asp") || scenario.startsWith("folderInTheWay"));

  RecordingHost host;
  RunOutcome outcome;
  {
    UpdateRun run(host, inst.programFolder);
    run.tipoInstalacao = state ? Edition::Estado : Edition::Local;
    if (state) {
      host.SelectState("TO - 63");
      host.server = "127.0.0.2";
    }
    outcome = run.btnAtualizarClick();
  }
  QCOMPARE(outcome, RunOutcome::Failed);
  QCOMPARE(host.boxes.size(), size_t(1));
  const ShownBox& box = host.boxes[0];
  QCOMPARE(QString::fromStdString(box.caption), caption);
  QCOMPARE(IconName(box.icon), IconName(BoxIcon::Error));
  const QString shown = QString::fromStdString(box.text);
  if (text.startsWith("{extract}")) {
    QCOMPARE(shown, ExtractionBox(inst.PackagePath(), folder, text.mid(9)));
  } else if (text == "{space}") {
    // Staging needs every file in whole clusters, plus one for the journal.
    uint64_t needed = 4096;
    for (const auto& [name, content] : files) needed += Clusters(content.size());
    QString grouped = QString::number(needed);
    for (int i = grouped.size() - 3; i > 0; i -= 3) grouped.insert(i, '.');
    const QRegularExpression pattern(
        "^" +
        QRegularExpression::escape(ExtractionBox(inst.PackagePath(), folder,
                                                 "Espaço livre insuficiente em " + QString::fromStdString(folder) +
                                                     ": são necessários " + grouped + " bytes e há ")
                                       .chopped(QString(" A aplicação será finalizada.").size())) +
        "([0-9.]+) bytes livres\\. A aplicação será finalizada\\.$");
    const QRegularExpressionMatch match = pattern.match(shown);
    QVERIFY2(match.hasMatch(), qPrintable(shown));
    const qulonglong free = match.captured(1).remove('.').toULongLong();
    QVERIFY(free < needed && free <= 3u << 20);
  } else {
    const QString prefix = "Erro ao atualizar a versão do sistema ORVADE: ";
    // E is the server's own text, then the note that the files went back.
    QVERIFY2(
        shown.startsWith(prefix) && shown.contains(text.mid(6)) && shown.endsWith(" A instalação não foi alterada."),
        qPrintable(shown));
  }
  QVERIFY(host.terminated);

  QCOMPARE(Digest(folder), before);
  QCOMPARE(PatchLevel(inst, state), std::string("3200"));
  QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "staging", "tmp", "www"}));
  QCOMPARE(NamesIn(temp.Folder()), QStringList());
}

void TransactionRunTest::successOverOldInstallation_data() {
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<bool>("otherVolume");
  QTest::newRow("same volume: renames") << false << false;
  QTest::newRow("a read-only installed file is replaced") << true << false;
  QTest::newRow("installation on another volume: copies") << true << true;
}

void TransactionRunTest::successOverOldInstallation() {
  QFETCH(bool, readOnly);
  QFETCH(bool, otherVolume);
  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  std::unique_ptr<TmpfsMount> volume;
  if (otherVolume) {
    volume = std::make_unique<TmpfsMount>(inst.webRoot, "64m");
    if (!volume->Mounted()) QSKIP(volume->Problem().c_str());
  }
  PrepareUpdate(inst, false, readOnly);
  if (QTest::currentTestFailed()) return;
  const Tree before = Digest(inst.LocalFolder());

  RecordingHost host;
  int replaced = 0, added = 0;
  {
    UpdateRun run(host, inst.programFolder);
    run.tipoInstalacao = Edition::Local;
    QCOMPARE(run.btnAtualizarClick(), RunOutcome::Finished);
    replaced = run.FilesReplaced();
    added = run.FilesAdded();
  }
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(host.boxes[0].caption, std::string("Fim da atualização"));
  QCOMPARE(host.boxes[0].text, std::string("Atualização finalizada."));
  QCOMPARE(replaced, 2);
  QCOMPARE(added, 1);
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3201"));

  // Exactly the package's files over the old installation: the files it has
  // replaced or added, everything else as it was, nothing extra.
  Tree after = Digest(inst.LocalFolder());
  Tree expected = before;
  for (const auto& [name, content] : TestInstallation::DefaultFiles()) {
    const QString relative = QString::fromStdString(name);
    QVERIFY2(after.contains(relative), qPrintable(relative));
    QCOMPARE(TestInstallation::ReadFile(inst.LocalFolder() + "/" + name), content);
    expected[relative] = after[relative];
  }
  expected["cad/js"] = after["cad/js"];
  QCOMPARE(after, expected);
  QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "staging", "tmp", "www"}));
  QCOMPARE(NamesIn(temp.Folder()), QStringList());
}

namespace {

// The headless program and its test build (which dies at a chosen step of
// the swap) beside the installation's package and settings.
struct Programs {
  QString normal;
  QString hooked;
};

Programs CopyPrograms(const TestInstallation& inst) {
  Programs programs{QString::fromStdString(inst.programFolder + "/atualizar-orvade"),
                    QString::fromStdString(inst.programFolder + "/atualizar-orvade-hooks")};
  QFile::copy(ORVADE_BIN_DIR "/atualizar-orvade", programs.normal);
  QFile::copy(ORVADE_BIN_DIR "/atualizar-orvade-hooks", programs.hooked);
  return programs;
}

struct Finished {
  QProcess::ExitStatus status;
  int code;
  QString out;
  QString err;
};

Finished Run(const QString& program, const QString& killAtStep = {}, const QStringList& arguments = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!killAtStep.isEmpty()) environment.insert("ORVADE_TEST_KILL_AT_STEP", killAtStep);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  process.waitForFinished(120000);
  return {process.exitStatus(), process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

void TransactionRunTest::killedAtEveryStep() {
  int completedAt = 0, concludedAt = 0;
  for (int step = 1; step < 100 && completedAt == 0; ++step) {
    TestInstallation inst;
    PrivateTemp temp(inst.root + "/tmp");
    PrepareUpdate(inst, false, true);
    if (QTest::currentTestFailed()) return;
    const Programs programs = CopyPrograms(inst);
    const Tree before = Digest(inst.LocalFolder());

    const Finished killed = Run(programs.hooked, QString::number(step));
    if (killed.status == QProcess::NormalExit) {
      // The step lies beyond the last one: the update ran to its end.
      QCOMPARE(killed.code, 0);
      completedAt = step;
      break;
    }
    // A new start without the package, so that it stops right after the
    // recovery (which may need the settings to ask the database): the
    // installation is either back, byte for byte, or wholly updated.
    QVERIFY(QFile::remove(QString::fromStdString(inst.PackagePath())));
    const Finished next = Run(programs.normal);
    QCOMPARE(next.code, 1);
    const QString patch = QString::fromStdString(testdb::FirebirdPatchLevels(inst.LocalDatabase()));
    const QString recovered =
        "Recuperação da atualização: A atualização interrompida de " + QString::fromStdString(inst.LocalFolder());
    if (patch == "3201") {
      // Killed after the patch mark: the update had completed; the next
      // start keeps the new files and clears what was left of it, with a
      // box when the journal did not yet say so.
      for (const auto& [name, content] : TestInstallation::DefaultFiles())
        QCOMPARE(TestInstallation::ReadFile(inst.LocalFolder() + "/" + name), content);
      QCOMPARE(TestInstallation::ReadFile(inst.LocalFolder() + "/cad/antigo.asp"),
               std::string("a file that the package does not have"));
      if (!next.out.isEmpty()) {
        QCOMPARE(next.out, recovered +
                               " foi concluída: a nova versão já estava gravada no banco de dados. A instalação "
                               "está atualizada.\n");
        QCOMPARE(concludedAt, 0);
        concludedAt = step;
      }
    } else if (step == 1) {
      // Killed before staging (the journal is made first): nothing had
      // changed, and the next start removes the journal without a word.
      QCOMPARE(patch, QString("3200"));
      QCOMPARE(next.out, QString());
      QCOMPARE(Digest(inst.LocalFolder()), before);
    } else {
      QCOMPARE(patch, QString("3200"));
      QVERIFY2(next.out.startsWith(recovered + " foi desfeita: "),
               qPrintable(QString("step %1: %2 / %3").arg(step).arg(next.out, next.err)));
      QCOMPARE(Digest(inst.LocalFolder()), before);
    }
    QVERIFY2(next.err.startsWith("Erro: Erro ao descompactar arquivo de "), qPrintable(next.err));
    QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "staging", "tmp", "www"}));
    QCOMPARE(NamesIn(temp.Folder()), QStringList());
  }
  // Journal, the whole swap recorded, two changes for each replaced file, one
  // per new file or folder, the step before the patch mark, the patch mark
  // recorded, the patch mark committed, and the commit mark. With this
  // package: 1 + 1 + 2 + 1 + 1 + 2 + 1 + 1 + 1 + 1 = 12 steps, so the run at
  // step 13 completes; the one killed between the database's commit of the
  // patch mark and the journal's commit mark is completed at the next start.
  QCOMPARE(concludedAt, 11);
  QCOMPARE(completedAt, 13);
}

void TransactionRunTest::recoveryBoxAtStart() {
  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  PrepareUpdate(inst, false, true);
  if (QTest::currentTestFailed()) return;
  const Programs programs = CopyPrograms(inst);
  const Tree before = Digest(inst.LocalFolder());
  // Step 6: cad_pessoa.asp replaced, the folder cad/js made and valida.js moved in.
  const Finished killed = Run(programs.hooked, "6");
  QCOMPARE(killed.status, QProcess::CrashExit);
  QVERIFY(Digest(inst.LocalFolder()) != before);

  // What every program does first (the window shows the same box).
  RecordingHost host;
  QVERIFY(RecoverInterruptedUpdate(host, inst.programFolder));
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(host.boxes[0].caption, std::string("Recuperação da atualização"));
  QCOMPARE(IconName(host.boxes[0].icon), IconName(BoxIcon::Information));
  QCOMPARE(host.boxes[0].text, "A atualização interrompida de " + inst.LocalFolder() +
                                   " foi desfeita: 1 arquivo(s) restaurado(s) e 1 arquivo(s) novo(s) removido(s). "
                                   "A instalação está como antes da atualização.");
  QVERIFY(!host.terminated);
  QCOMPARE(Digest(inst.LocalFolder()), before);
  QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "staging", "tmp", "www"}));

  // Nothing left to undo at the following start.
  RecordingHost again;
  QVERIFY(RecoverInterruptedUpdate(again, inst.programFolder));
  QCOMPARE(again.boxes.size(), size_t(0));
}

void TransactionRunTest::killedAfterThePatchMark_data() {
  QTest::addColumn<bool>("state");
  QTest::addColumn<bool>("unreachable");
  QTest::newRow("local edition (Firebird)") << false << false;
  QTest::newRow("state edition (PostgreSQL)") << true << false;
  QTest::newRow("local edition, database unreachable at the next start") << false << true;
  QTest::newRow("state edition, database unreachable at the next start") << true << true;
}

// A run killed once the database has committed the patch mark, before the
// journal's commit mark: the next start asks the database named in the
// journal, finds the new level and completes the update. A database it
// cannot reach keeps the journal and the files as they are, says so, and no
// update starts over it until the database answers again.
void TransactionRunTest::killedAfterThePatchMark() {
  QFETCH(bool, state);
  QFETCH(bool, unreachable);
  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  const StateDatabasesDroppedAtEnd dropAtEnd{state};
  const std::string folder = state ? inst.StateFolder() : inst.LocalFolder();
  PrepareUpdate(inst, state, true);
  if (QTest::currentTestFailed()) return;
  const Programs programs = CopyPrograms(inst);
  const QStringList arguments =
      state ? QStringList{"--edicao", "estado", "--uf", "TO - 63", "--servidor", "127.0.0.2"} : QStringList{};

  // Step 11: the patch mark committed (see killedAtEveryStep).
  QCOMPARE(Run(programs.hooked, "11", arguments).status, QProcess::CrashExit);
  QCOMPARE(PatchLevel(inst, state), std::string("3201"));
  const std::string journal = PlacesFor(folder, inst.webRoot).journal;
  const std::string recorded = testcommon::ReadFile(journal);
  QVERIFY2(recorded.find("\npatch-mark ") != std::string::npos && recorded.find("\ncommitted") == std::string::npos,
           recorded.c_str());
  // What recovery needs to reach the database, never a password.
  QVERIFY(recorded.find(state ? "pop63" : inst.LocalDatabase()) != std::string::npos);
  for (const std::string& secret : {TestServers::Get().firebirdPassword, TestServers::Get().postgresPassword})
    QVERIFY(recorded.find(secret) == std::string::npos);
  const Tree updated = Digest(folder);
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    QCOMPARE(TestInstallation::ReadFile(folder + "/" + name), content);

  const QString concluded = QString::fromStdString("A atualização interrompida de " + folder +
                                                   " foi concluída: a nova versão já estava gravada no banco de "
                                                   "dados. A instalação está atualizada.");
  if (unreachable) {
    const std::string hidden = inst.root + "/orvadelocal.dat.fora";
    if (state) {
      QCOMPARE(RunPostgres("postgres", {"alter database pop63 rename to pop63_fora"}), QString());
    } else {
      QVERIFY(QFile::rename(QString::fromStdString(inst.LocalDatabase()), QString::fromStdString(hidden)));
    }
    RecordingHost host;
    QVERIFY(!RecoverInterruptedUpdate(host, inst.programFolder));
    QCOMPARE(host.boxes.size(), size_t(1));
    QCOMPARE(host.boxes[0].caption, std::string("Erro"));
    const QString shown = QString::fromStdString(host.boxes[0].text);
    const QString opening = QString::fromStdString(
        "A atualização interrompida de " + folder +
        " não pôde ser concluída nem desfeita, pois não foi possível consultar a versão gravada no banco de dados (");
    const QString closing = QString::fromStdString("). Nada foi alterado; o registro da atualização continua em " +
                                                   journal + ". A aplicação será finalizada.");
    QVERIFY2(shown.startsWith(opening) && shown.endsWith(closing) && shown.size() > opening.size() + closing.size(),
             qPrintable(shown));
    QCOMPARE(Digest(folder), updated);
    QCOMPARE(testcommon::ReadFile(journal), recorded);

    // A new start says the same and updates nothing.
    const Finished refused = Run(programs.normal, {}, arguments);
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.startsWith("Erro: " + opening), qPrintable(refused.err));
    QCOMPARE(Digest(folder), updated);
    QCOMPARE(testcommon::ReadFile(journal), recorded);

    // Once the database answers again, the update is completed.
    if (state) {
      QCOMPARE(RunPostgres("postgres", {"alter database pop63_fora rename to pop63"}), QString());
    } else {
      QVERIFY(QFile::rename(QString::fromStdString(hidden), QString::fromStdString(inst.LocalDatabase())));
    }
  }
  RecordingHost host;
  QVERIFY(RecoverInterruptedUpdate(host, inst.programFolder));
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(host.boxes[0].caption, std::string("Recuperação da atualização"));
  QCOMPARE(IconName(host.boxes[0].icon), IconName(BoxIcon::Information));
  QCOMPARE(QString::fromStdString(host.boxes[0].text), concluded);
  QCOMPARE(Digest(folder), updated);
  QCOMPARE(PatchLevel(inst, state), std::string("3201"));
  QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "staging", "tmp", "www"}));
  QCOMPARE(NamesIn(temp.Folder()), QStringList());
}

namespace {

// The address where CutProxy listens in the servers' network namespace.
const char* const ProxyAddress = "127.0.0.3";

// A proxy in front of the state databases that forwards everything but the
// patch mark's reply: the server commits the UPDATE, the client's connection
// is closed instead of hearing of it. With `vanish`, nothing answers on the
// address afterwards.
class CutProxy {
public:
  explicit CutProxy(bool vanish) {
    process_.start("python3",
                   {ORVADE_SOURCE_DIR "/tests/updater/support/pg-cut-proxy.py", ProxyAddress,
                    QString::fromStdString(TestServers::Get().postgresHost), "5432", vanish ? "vanish" : "stay"});
    ready_ = process_.waitForReadyRead(30000) && process_.readLine().trimmed() == "ready";
  }
  ~CutProxy() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(30000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  bool Ready() const { return ready_; }

private:
  QProcess process_;
  bool ready_ = false;
};

}  // namespace

void TransactionRunTest::patchMarkAnsweredWithAnError_data() {
  QTest::addColumn<bool>("state");
  QTest::addColumn<bool>("unreachable");
  QTest::newRow("local edition (Firebird), the level read back") << false << false;
  QTest::newRow("state edition (PostgreSQL), the level read back") << true << false;
  QTest::newRow("local edition, database unreachable after the error") << false << true;
  QTest::newRow("state edition, database unreachable after the error") << true << true;
}

// The server commits the patch mark but the client reports an error. The run
// asks the database afresh: at the new level the update finishes as usual;
// when it cannot be asked, the swapped files, backup and journal stay for the
// next start, which completes the update once the database answers.
void TransactionRunTest::patchMarkAnsweredWithAnError() {
  QFETCH(bool, state);
  QFETCH(bool, unreachable);
  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  const StateDatabasesDroppedAtEnd dropAtEnd{state};
  const std::string folder = state ? inst.StateFolder() : inst.LocalFolder();
  PrepareUpdate(inst, state, true);
  if (QTest::currentTestFailed()) return;
  const TransactionPlaces places = PlacesFor(folder, inst.webRoot);
  const std::string hidden = inst.root + "/orvadelocal.dat.fora";

  // PostgreSQL: the connection is really lost after the commit. Firebird's
  // wire is encrypted, so there the client's error is raised right after the
  // statement has run (step 11, see killedAtEveryStep).
  std::unique_ptr<CutProxy> proxy;
  int steps = 0;
  if (state) {
    proxy = std::make_unique<CutProxy>(unreachable);
    QVERIFY(proxy->Ready());
  } else {
    SetSwapStepHook([&](int) {
      if (++steps != 11) return;
      if (unreachable) QFile::rename(QString::fromStdString(inst.LocalDatabase()), QString::fromStdString(hidden));
      throw std::runtime_error("Error writing data to the connection.");
    });
  }
  RecordingHost host;
  RunOutcome outcome;
  {
    UpdateRun run(host, inst.programFolder);
    run.tipoInstalacao = state ? Edition::Estado : Edition::Local;
    if (state) {
      host.SelectState("TO - 63");
      host.server = ProxyAddress;
    }
    outcome = run.btnAtualizarClick();
  }
  SetSwapStepHook(nullptr);
  // The database has the new level, whatever its client heard.
  if (!unreachable || state) QCOMPARE(PatchLevel(inst, state), std::string("3201"));
  QCOMPARE(host.boxes.size(), size_t(1));
  const QString shown = QString::fromStdString(host.boxes[0].text);
  QCOMPARE(outcome, unreachable ? RunOutcome::Failed : RunOutcome::Finished);
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    QCOMPARE(TestInstallation::ReadFile(folder + "/" + name), content);
  const Tree updated = Digest(folder);

  if (unreachable) {
    QCOMPARE(host.boxes[0].caption, std::string("Erro"));
    const QString closing = QString::fromStdString(
        "). A atualização não foi concluída nem desfeita; o registro da atualização continua em " + places.journal +
        " e o programa a concluirá ou desfará ao iniciar, conforme o banco de dados.");
    QVERIFY2(shown.startsWith("Erro ao atualizar a versão do sistema ORVADE: ") &&
                 shown.contains(" Não foi possível consultar a versão gravada no banco de dados (") &&
                 shown.endsWith(closing),
             qPrintable(shown));
    const std::string recorded = testcommon::ReadFile(places.journal);
    QVERIFY2(recorded.find("\npatch-mark ") != std::string::npos && recorded.find("\nundoing") == std::string::npos &&
                 recorded.find("\ncommitted") == std::string::npos,
             recorded.c_str());
    QVERIFY(QFileInfo(QString::fromStdString(places.backup + "/cad/cad_pessoa.asp")).isFile());

    // The next start, the database back, completes the update.
    if (state) {
      proxy = std::make_unique<CutProxy>(false);
      QVERIFY(proxy->Ready());
    } else {
      QVERIFY(QFile::rename(QString::fromStdString(hidden), QString::fromStdString(inst.LocalDatabase())));
    }
    RecordingHost next;
    QVERIFY(RecoverInterruptedUpdate(next, inst.programFolder));
    QCOMPARE(next.boxes.size(), size_t(1));
    QCOMPARE(next.boxes[0].text, "A atualização interrompida de " + folder +
                                     " foi concluída: a nova versão já estava gravada no banco de dados. A "
                                     "instalação está atualizada.");
  } else {
    QCOMPARE(host.boxes[0].caption, std::string("Fim da atualização"));
    QCOMPARE(shown, QString("Atualização finalizada."));
    // The log keeps the error that the database's answer overruled.
    const std::string log = testcommon::ReadFile(inst.programFolder + "/atualizarOrvade.log");
    QVERIFY2(log.find("  Versão: o banco de dados respondeu com erro (") != std::string::npos &&
                 log.find("), mas a nova versão está gravada\n") != std::string::npos &&
                 log.find("  Resultado: Fim da atualização: Atualização finalizada.\n") != std::string::npos,
             log.c_str());
  }
  QCOMPARE(Digest(folder), updated);
  QCOMPARE(PatchLevel(inst, state), std::string("3201"));
  QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "staging", "tmp", "www"}));
  QCOMPARE(NamesIn(temp.Folder()), QStringList());
}

// The database refuses the patch mark once every file is in place, and by
// then another program has written into a folder that the swap made: the
// undo cannot take that folder out, the boxes say so and keep the backup
// (tests/transaction has the same undo after a failed swap).
void TransactionRunTest::failedRestoreKeepsTheBackup() {
  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  PrepareUpdate(inst, false, false);
  if (QTest::currentTestFailed()) return;
  QCOMPARE(RunIsql(inst, kRefusePatchMarkFirebird), QString());
  const Tree before = Digest(inst.LocalFolder());
  const std::string backup = PlacesFor(inst.LocalFolder(), inst.webRoot).backup;
  const std::string intruder = inst.LocalFolder() + "/cad/js/intruso.txt";
  // Step 6: journal, the whole swap recorded, cad_pessoa.asp's two steps,
  // cad/js made and valida.js moved in.
  int steps = 0;
  SetSwapStepHook([&](int) {
    if (++steps == 6) testcommon::WriteFile(intruder, "written by another program", WithFolders);
  });
  RecordingHost host;
  {
    UpdateRun run(host, inst.programFolder);
    run.tipoInstalacao = Edition::Local;
    QCOMPARE(run.btnAtualizarClick(), RunOutcome::Failed);
  }
  SetSwapStepHook(nullptr);
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(host.boxes[0].caption, std::string("Erro"));
  const QString note =
      QString::fromStdString(" A instalação não pôde ser restaurada por completo (" + inst.LocalFolder() +
                             "/cad/js: Directory not empty). Os arquivos originais estão em " + backup + ".");
  const QString shown = QString::fromStdString(host.boxes[0].text);
  QVERIFY2(shown.startsWith("Erro ao atualizar a versão do sistema ORVADE: ") &&
               shown.contains("tabela bloqueada para a atualizacao") && shown.endsWith(note),
           qPrintable(shown));
  QVERIFY(QFileInfo(QString::fromStdString(backup)).isDir());
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3200"));

  // The next start tries again and says why it cannot.
  RecordingHost second;
  QVERIFY(!RecoverInterruptedUpdate(second, inst.programFolder));
  QCOMPARE(second.boxes.size(), size_t(1));
  QCOMPARE(second.boxes[0].caption, std::string("Erro"));
  QCOMPARE(second.boxes[0].text, "A atualização interrompida de " + inst.LocalFolder() + " não pôde ser desfeita (" +
                                     inst.LocalFolder() +
                                     "/cad/js: Directory not empty). Os arquivos originais "
                                     "estão em " +
                                     backup + ". A aplicação será finalizada.");

  // Once the administrator has moved the other program's file away, the undo
  // completes; the backup folder stays, as the box promised.
  QVERIFY(QFile::remove(QString::fromStdString(intruder)));
  RecordingHost third;
  QVERIFY(RecoverInterruptedUpdate(third, inst.programFolder));
  QCOMPARE(third.boxes.size(), size_t(1));
  QCOMPARE(IconName(third.boxes[0].icon), IconName(BoxIcon::Information));
  QCOMPARE(Digest(inst.LocalFolder()), before);
  QVERIFY(QFileInfo(QString::fromStdString(backup)).isDir());
}

namespace {

// The lines of the log beside the program, each checked for its date and
// time and given without them.
QStringList LogLines(const TestInstallation& inst) {
  const std::string path = inst.programFolder + "/atualizarOrvade.log";
  if (!QFileInfo(QString::fromStdString(path)).isFile()) return {"<no log>"};
  const std::string log = testcommon::ReadFile(path);
  QStringList lines = QString::fromStdString(log).split('\n', Qt::SkipEmptyParts);
  const QRegularExpression dated("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  ");
  for (QString& line : lines) {
    if (!dated.match(line).hasMatch()) return {"<undated line> " + line};
    line = line.mid(21);
  }
  return lines;
}

// A local installation at patch 3200 with the old files, and `package` as
// its file.zip.
void PrepareLocalRun(TestInstallation& inst, const std::string& package) {
  PrepareUpdate(inst, false, false, false);
  testcommon::WriteFile(inst.PackagePath(), package);
}

std::string DefaultPackage() {
  std::vector<testzip::Entry> entries;
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    entries.push_back(testzip::Stored(name, content));
  return testzip::Build(entries);
}

}  // namespace

void TransactionRunTest::logRecordsEachRun_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QStringList>("expected");  // {folder}, {program}, {box} stand for the run's own
  const QString start = "Início da atualização, edição LOCAL, programa em {program}";
  const QString found = "Versão encontrada: 3.2, patch 3200";
  QTest::newRow("finished") << "finished"
                            << QStringList{start, "Pasta da instalação: {folder}", found,
                                           "Arquivos substituídos: 2. Arquivos adicionados: 1.",
                                           "Resultado: Fim da atualização: Atualização finalizada."};
  QTest::newRow("failed before any change")
      << "wrongPassword"
      << QStringList{start, "Pasta da instalação: {folder}", found, "Resultado: {box}",
                     "Restauração: nenhum arquivo da instalação foi alterado"};
  QTest::newRow("failed at the patch mark, files put back")
      << "markRefused"
      << QStringList{start, "Pasta da instalação: {folder}", found, "Resultado: {box}",
                     "Restauração: 2 arquivo(s) substituído(s) devolvido(s) e 1 arquivo(s) novo(s) removido(s); a "
                     "instalação está como antes"};
  QTest::newRow("killed, undone at the next start")
      << "recovered" << QStringList{start, "Pasta da instalação: {folder}", found, "Recuperação ao iniciar: {box}"};
  // The log is a folder: nothing can be written to it, the update goes on.
  QTest::newRow("log not writable") << "logNotWritable" << QStringList{"<no log>"};
}

void TransactionRunTest::logRecordsEachRun() {
  QFETCH(QString, scenario);
  QFETCH(QStringList, expected);

  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  PrepareUpdate(inst, false, true);
  if (QTest::currentTestFailed()) return;
  if (scenario == "wrongPassword") {
    QCOMPARE(inst.WritePackage(TestInstallation::DefaultFiles(), "another password"), std::string());
  }
  if (scenario == "markRefused") QCOMPARE(RunIsql(inst, kRefusePatchMarkFirebird), QString());
  if (scenario == "logNotWritable")
    QVERIFY(QDir().mkpath(QString::fromStdString(inst.programFolder + "/atualizarOrvade.log")));

  RecordingHost host;
  if (scenario == "recovered") {
    // Killed once cad_pessoa.asp is replaced and cad/js made; the program
    // beside the package writes the log there.
    const Programs programs = CopyPrograms(inst);
    QCOMPARE(Run(programs.hooked, "6").status, QProcess::CrashExit);
    QVERIFY(RecoverInterruptedUpdate(host, inst.programFolder));
  } else {
    UpdateRun run(host, inst.programFolder);
    run.tipoInstalacao = Edition::Local;
    const RunOutcome outcome = run.btnAtualizarClick();
    QCOMPARE(outcome,
             scenario == "finished" || scenario == "logNotWritable" ? RunOutcome::Finished : RunOutcome::Failed);
  }
  QCOMPARE(host.boxes.size(), size_t(1));

  // A box's line breaks are spaces in the log.
  const QString box =
      QString::fromStdString(host.boxes[0].caption + ": " + host.boxes[0].text).replace('\r', ' ').replace('\n', ' ');
  for (QString& line : expected) {
    line.replace("{folder}", QString::fromStdString(inst.LocalFolder()))
        .replace("{program}", QString::fromStdString(inst.programFolder))
        .replace("{box}", box);
  }
  const QStringList lines = LogLines(inst);
  QCOMPARE(lines, expected);
  // Never a password, whatever the run met.
  const TestServers& servers = TestServers::Get();
  for (const std::string& secret : {TestInstallation::PackagePassword, servers.firebirdPassword})
    QVERIFY2(!lines.join('\n').contains(QString::fromStdString(secret)), secret.c_str());
}

void TransactionRunTest::unplaceableEntries_data() {
  // One name of each kind that the plan refuses (tests/transaction has them
  // all): the box names it as the user reads it.
  QTest::addColumn<QByteArrayList>("names");  // the package's entries, in directory order
  QTest::addColumn<QString>("error");         // E of the extraction box
  QTest::newRow("climbs out of the web root")
      << QByteArrayList{"../../x", "default.asp"} << "../../x: o nome leva para fora da pasta de instalação";
  QTest::newRow("an empty name") << QByteArrayList{"default.asp", ""} << "a entrada nº 2 do pacote não tem nome";
  QTest::newRow("the same name twice") << QByteArrayList{"default.asp", "cad/x.asp", "default.asp"}
                                       << "default.asp: o nome leva ao mesmo arquivo que default.asp";
  QTest::newRow("a file below a file") << QByteArrayList{"img/logo.gif", "img/logo.gif/x"}
                                       << "img/logo.gif/x: o mesmo nome seria arquivo e pasta (img/logo.gif)";
}

// A package entry that cannot become a file of its own inside the
// installation fails the update before anything is written anywhere, with
// the extraction box naming the entry.
void TransactionRunTest::unplaceableEntries() {
  QFETCH(QByteArrayList, names);
  QFETCH(QString, error);
  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  std::vector<testzip::Entry> entries;
  for (const QByteArray& name : names)
    entries.push_back(testzip::Stored(name.toStdString(), "content of " + name.toStdString()));
  PrepareLocalRun(inst, testzip::Build(entries));
  const Tree before = Digest(inst.LocalFolder());

  RecordingHost host;
  {
    UpdateRun run(host, inst.programFolder);
    run.tipoInstalacao = Edition::Local;
    QCOMPARE(run.btnAtualizarClick(), RunOutcome::Failed);
  }
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(host.boxes[0].caption, std::string("Erro"));
  QCOMPARE(IconName(host.boxes[0].icon), IconName(BoxIcon::Error));
  QCOMPARE(QString::fromStdString(host.boxes[0].text), ExtractionBox(inst.PackagePath(), inst.LocalFolder(), error));
  QCOMPARE(Digest(inst.LocalFolder()), before);
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3200"));
  QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "tmp", "www"}));
  QCOMPARE(NamesIn(inst.webRoot), QStringList({"orvade_local"}));
  QCOMPARE(NamesIn(temp.Folder()), QStringList());
}

// Two updaters started on one installation a moment apart: the second, met
// while the first decodes the package into its staging folder, is refused and
// leaves the first's work area as it found it; the first completes.
void TransactionRunTest::secondUpdaterLeavesTheFirstAlone() {
  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  PrepareLocalRun(inst, DefaultPackage());
  const Programs programs = CopyPrograms(inst);
  const std::string journal = PlacesFor(inst.LocalFolder(), inst.webRoot).journal;

  RecordingHost host;
  Finished second{};
  int extracted = 0;
  RunOutcome outcome;
  int replaced = 0, added = 0;
  {
    UpdateRun run(host, inst.programFolder);
    run.tipoInstalacao = Edition::Local;
    // The second updater starts while the first has staged one file.
    run.AbUnZipper->OnConfirmProcessItem = [&](auto*, TAbArchiveItem*, TAbProcessType type, bool&) {
      if (type == ptExtract && ++extracted == 2) second = Run(programs.normal);
    };
    outcome = run.btnAtualizarClick();
    replaced = run.FilesReplaced();
    added = run.FilesAdded();
  }
  QCOMPARE(extracted, 3);
  QCOMPARE(second.code, 1);
  QCOMPARE(second.out, QString());
  QCOMPARE(second.err, "Erro: " +
                           ExtractionBox(inst.PackagePath(), inst.LocalFolder(),
                                         QString::fromStdString("Uma atualização desta instalação está em andamento "
                                                                "ou foi interrompida: " +
                                                                journal)) +
                           "\n");

  QCOMPARE(outcome, RunOutcome::Finished);
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(host.boxes[0].text, std::string("Atualização finalizada."));
  QCOMPARE(replaced, 2);
  QCOMPARE(added, 1);
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    QCOMPARE(TestInstallation::ReadFile(inst.LocalFolder() + "/" + name), content);
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3201"));
  QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "tmp", "www"}));
  QCOMPARE(NamesIn(temp.Folder()), QStringList());
}

// Before the patch mark every file of the package must stand in the
// installation with its size: here another program takes one away once the
// swap has put it there (step 4: journal, the whole swap recorded, then
// cad_pessoa.asp's backup and move in). The plan found incomplete is a
// failed swap, undone, with no patch mark (tests/transaction has the swap's
// other cases).
void TransactionRunTest::incompletePlan() {
  TestInstallation inst;
  PrivateTemp temp(inst.root + "/tmp");
  PrepareLocalRun(inst, DefaultPackage());
  const Tree before = Digest(inst.LocalFolder());

  RecordingHost host;
  int steps = 0;
  {
    UpdateRun run(host, inst.programFolder);
    run.tipoInstalacao = Edition::Local;
    SetSwapStepHook([&](int) {
      if (++steps == 4) QVERIFY(QFile::remove(QString::fromStdString(inst.LocalFolder() + "/cad/cad_pessoa.asp")));
    });
    QCOMPARE(run.btnAtualizarClick(), RunOutcome::Failed);
  }
  SetSwapStepHook(nullptr);
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(QString::fromStdString(host.boxes[0].text),
           ExtractionBox(inst.PackagePath(), inst.LocalFolder(),
                         "cad/cad_pessoa.asp: o arquivo não está na instalação com o tamanho do pacote (5007 bytes) "
                         "após a troca. A instalação não foi alterada."));
  QCOMPARE(Digest(inst.LocalFolder()), before);
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3200"));
  QCOMPARE(NamesIn(inst.root), QStringList({"program", "registry.reg", "tmp", "www"}));
  QCOMPARE(NamesIn(temp.Folder()), QStringList());
}

QTEST_GUILESS_MAIN(TransactionRunTest)
#include "tst_runs_transaction.moc"
