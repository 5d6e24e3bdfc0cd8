// The window under the offscreen platform: both editions' layout, texts,
// focus and tab order, and the boxes of runs started with the button.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QtTest>

#include "TestInstallation.h"
#include "TestServers.h"
#include "updater/Edition.h"
#include "updater/StateList.h"
#include "frontends/qt/untPrincipal.h"

namespace {

// Holds copies of what a box showed, since the box itself is closed right after it is read and
// can't be asked later.
struct SeenBox {
  QString caption;
  QMessageBox::Icon icon;
  QString text;
};

// Reads and closes every message box that a run shows, as a person would
// press OK.
class BoxReader : public QObject {
public:
  // The tests click the button and go on when its handler returns, so a box has to be answered
  // from inside the event loop that runs while it is up. A timer does that: it fires there too,
  // every 10 ms. The reader must therefore exist before the click that brings up a box.
  BoxReader() {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(10);
  }
  std::vector<SeenBox> boxes;

private:
  // Runs on each tick and usually finds nothing to do. A modal widget that isn't a message box
  // fails the cast and is left alone, and a box not yet visible waits for a later tick.
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Recorded before the click, because pressing OK closes the box. Once closed it is no longer
    // the active modal widget, so the next tick doesn't record it twice.
    boxes.push_back({box->windowTitle(), box->icon(), box->text()});
    box->button(QMessageBox::Ok)->click();
  }
  QTimer timer_;
};

const QString Notice =
    "Ao realizar esta atualização, certifique-se que não haja acessos ao sistema ORVADE. \r\n\r\n"
    "Pressione o botão abaixo para iniciar a atualização.";

}  // namespace

// Qt Test calls the private slots in the order they are declared here, with initTestCase once
// before the others. Each test builds its own window, and where it needs one its own installation,
// so no test relies on what another left behind.
class WindowTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void localLayout();
  void stateLayout();
  void designedFont();
  void tabOrderAndFocus();
  void serverBoxTakesFifteenCharacters();
  void stateWarningsKeepTheWindowOpen();
  void webServerNotFoundBox();
  void unexpectedRegistryValueShowsTheErrorAndStaysOpen();
  void localRunThroughTheButton();
  void stateRunThroughTheFields();
  void windowAnswersDuringALongRun();
  void interruptedUpdateUndoneAtStart();
};

// The error box in unexpectedRegistryValueShowsTheErrorAndStaysOpen is expected to carry this name
// as its caption.
void WindowTest::initTestCase() { QCoreApplication::setApplicationName("atualizarOrvade"); }

// The layout needs no installation, so the window gets a program folder that doesn't exist and the
// button is never pressed.
void WindowTest::localLayout() {
  TfrmPrincipal window(Edition::Local, "/nonexistent");
  window.show();
  QCOMPARE(window.windowTitle(), QString("Atualização ORVADE - [LOCAL]"));
  QCOMPARE(window.size(), QSize(309, 156));
  QCOMPARE(window.minimumSize(), window.maximumSize());  // not resizable
  QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(window.windowFlags() & Qt::WindowSystemMenuHint);
  QVERIFY(!window.grpBxConfigPostgres->isVisible());
  // The button spans y 114 to 139 in a window 156 high, below the notice group, which ends at 16 +
  // 81 = 97.
  QCOMPARE(window.btnAtualizar->geometry(), QRect(112, 114, 75, 25));
  QCOMPARE(window.GroupBox1->geometry(), QRect(16, 16, 281, 81));
  // The button and the notice stay fully inside the shorter window.
  QVERIFY(window.rect().contains(window.btnAtualizar->geometry()));
  QVERIFY(window.rect().contains(window.GroupBox1->geometry()));
}

void WindowTest::stateLayout() {
  TfrmPrincipal window(Edition::Estado, "/nonexistent");
  window.show();
  QCOMPARE(window.windowTitle(), QString("Atualização ORVADE - [ESTADO]"));
  QCOMPARE(window.size(), QSize(309, 281));
  QCOMPARE(window.minimumSize(), window.maximumSize());

  // A widget with its expected place. Geometry is relative to the parent widget, not to the
  // window: cmbUF at (12, 40) inside the group at (16, 112) lies at (28, 152) in the window.
  struct Expected {
    QWidget* widget;
    QRect geometry;
  };
  for (const Expected& e :
       {Expected{window.GroupBox1, {16, 16, 281, 81}}, Expected{window.Label1, {8, 16, 260, 52}},
        Expected{window.btnAtualizar, {112, 248, 75, 25}}, Expected{window.grpBxConfigPostgres, {16, 112, 281, 129}},
        Expected{window.lbUF, {12, 24, 17, 13}}, Expected{window.lbIPServidor, {12, 68, 187, 13}},
        Expected{window.cmbUF, {12, 40, 69, 21}}, Expected{window.edtIPServidor, {12, 84, 209, 21}}}) {
    // The object name goes into the failure message, as the loop would otherwise not tell which
    // widget was hidden.
    QVERIFY2(e.widget->isVisible(), qPrintable(e.widget->objectName()));
    QCOMPARE(e.widget->geometry(), e.geometry);
  }
  // The positions above mean what they should only if each widget has the right parent, so the
  // parents are checked as well.
  QCOMPARE(window.Label1->parentWidget(), window.GroupBox1);
  // The pointers have different types, and the casts give the braced list the single element type
  // it needs.
  for (QWidget* child : {static_cast<QWidget*>(window.lbUF), static_cast<QWidget*>(window.lbIPServidor),
                         static_cast<QWidget*>(window.cmbUF), static_cast<QWidget*>(window.edtIPServidor)})
    QCOMPARE(child->parentWidget(), window.grpBxConfigPostgres);

  QCOMPARE(window.GroupBox1->title(), QString(" Aviso: "));
  QCOMPARE(window.Label1->text(), Notice);
  QVERIFY(window.Label1->wordWrap());
  QCOMPARE(window.btnAtualizar->text(), QString("&Atualizar"));
  QCOMPARE(window.grpBxConfigPostgres->title(), QString(" Informe os dados abaixo: "));
  QCOMPARE(window.lbUF->text(), QString("UF:"));
  QCOMPARE(window.lbIPServidor->text(), QString("IP ou nome do servidor do PostgreSQL:"));
  QCOMPARE(window.lbUF->palette().color(QPalette::WindowText), QColor(Qt::black));
  QCOMPARE(window.lbIPServidor->palette().color(QPalette::WindowText), QColor(Qt::black));

  // The whole list is compared at once, so a missing, extra or misplaced entry fails. The order is
  // alphabetical by the letters, not by the number.
  QStringList items;
  for (int i = 0; i < window.cmbUF->count(); ++i) items << window.cmbUF->itemText(i);
  QCOMPARE(items, QStringList({"AC - 68", "AL - 82", "AM - 92", "AP - 96", "BA - 71", "CE - 85", "DF - 61",
                               "ES - 27", "GO - 62", "MA - 98", "MG - 31", "MS - 67", "MT - 65", "PA - 91",
                               "PB - 83", "PE - 81", "PI - 86", "PR - 41", "RJ - 21", "RN - 84", "RO - 69",
                               "RR - 95", "RS - 51", "SC - 48", "SE - 79", "SP - 11", "TO - 63"}));
  // Nothing is chosen at the start, which is the state that leads to the UF warning in
  // stateWarningsKeepTheWindowOpen.
  QCOMPARE(window.cmbUF->currentIndex(), -1);
  QVERIFY(!window.cmbUF->isEditable());
  QVERIFY(window.edtIPServidor->text().isEmpty());
  // Fifteen characters hold the longest dotted IPv4 address, four groups of three digits and three
  // dots. A longer server name is cut when typed.
  QCOMPARE(window.edtIPServidor->maxLength(), 15);
}

void WindowTest::designedFont() {
  TfrmPrincipal window(Edition::Local, "/nonexistent");
  // QFontInfo tells the font really in use, while QFont would only repeat the one asked for.
  const QFontInfo info(window.Label1->font());
  // The expected family depends on the machine. Without the designed font the window should fall
  // back to the system's general font, which is also resolved through QFontInfo so that both sides
  // name a real family.
  const bool designedAvailable =
      QFile::exists("/usr/share/wine/fonts/ms_sans_serif.ttf") || QFontDatabase::families().contains("MS Sans Serif");
  QCOMPARE(info.family(), designedAvailable
                              ? QString("MS Sans Serif")
                              : QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
  // The pixel size must be the same with either family, since the widgets have fixed places.
  QCOMPARE(window.font().pixelSize(), 11);
}

void WindowTest::tabOrderAndFocus() {
  TfrmPrincipal window(Edition::Estado, "/nonexistent");
  window.show();
  // QApplication::focusWidget() is null while no window of the application is active, so the
  // window is activated and waited for first.
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.btnAtualizar));
  QTest::keyClick(&window, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.cmbUF));
  QTest::keyClick(&window, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.edtIPServidor));
  // The third Tab comes back to the button, so the button, the state list and the server box form
  // the complete cycle.
  QTest::keyClick(&window, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.btnAtualizar));
}

void WindowTest::serverBoxTakesFifteenCharacters() {
  TfrmPrincipal window(Edition::Estado, "/nonexistent");
  window.show();
  // Typed as key presses, 21 characters in all; the field keeps the first 15 and drops ".extra".
  QTest::keyClicks(window.edtIPServidor, "192.168.100.200.extra");
  QCOMPARE(window.edtIPServidor->text(), QString("192.168.100.200"));
}

void WindowTest::stateWarningsKeepTheWindowOpen() {
  TestInstallation inst;
  inst.WriteRegistryWebRoot();
  inst.AddStateMarker();
  inst.WriteGoodSettings();
  TfrmPrincipal window(Edition::Estado, inst.programFolder);
  window.show();
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
  BoxReader reader;

  QTest::mouseClick(window.btnAtualizar, Qt::LeftButton);
  // Both fields are empty, yet one box appears: the run stops at the first missing value, and the
  // UF is asked for before the server.
  QCOMPARE(reader.boxes.size(), size_t(1));
  QCOMPARE(reader.boxes[0].caption, QString("Atenção"));
  QCOMPARE(reader.boxes[0].icon, QMessageBox::Warning);
  QCOMPARE(reader.boxes[0].text, QString("Por favor, informe a UF de instalação."));
  // The warning also moves the focus to the field that has to be filled in.
  QCOMPARE(window.focusWidget(), static_cast<QWidget*>(window.cmbUF));
  QVERIFY(!window.TerminateRequested());

  // findText gives -1 for an unknown text, which would leave the list without a choice and bring
  // the first warning again instead of the second.
  window.cmbUF->setCurrentIndex(window.cmbUF->findText("SP - 11"));
  QTest::mouseClick(window.btnAtualizar, Qt::LeftButton);
  QCOMPARE(reader.boxes.size(), size_t(2));
  QCOMPARE(reader.boxes[1].caption, QString("Atenção"));
  QCOMPARE(reader.boxes[1].icon, QMessageBox::Warning);
  QCOMPARE(reader.boxes[1].text, QString("Por favor, informe o IP ou nome do servidor do PostgreSQL."));
  QCOMPARE(window.focusWidget(), static_cast<QWidget*>(window.edtIPServidor));
  QVERIFY(!window.TerminateRequested());
  QVERIFY(window.isVisible());
}

void WindowTest::webServerNotFoundBox() {
  TestInstallation inst;  // no registry file
  inst.WriteGoodSettings();
  TfrmPrincipal window(Edition::Local, inst.programFolder);
  // Counts the signal from before the click, so the test proves that it is sent exactly once and
  // not just that a flag is set.
  QSignalSpy terminate(&window, &TfrmPrincipal::terminateRequested);
  window.show();
  BoxReader reader;
  QTest::mouseClick(window.btnAtualizar, Qt::LeftButton);
  QCOMPARE(reader.boxes.size(), size_t(1));
  QCOMPARE(reader.boxes[0].caption, QString("Localizando Instalação do IIS"));
  QCOMPARE(reader.boxes[0].icon, QMessageBox::Information);
  QCOMPARE(reader.boxes[0].text, QString("Nenhuma instalação do IIS localizada \rA aplicação será finalizada."));
  QCOMPARE(terminate.count(), 1);
}

void WindowTest::unexpectedRegistryValueShowsTheErrorAndStaysOpen() {
  TestInstallation inst;
  // Writes the value as a number where a text is expected, so reading it fails with a type error
  // rather than with "not found".
  inst.WriteRegistry("\"PathWWWRoot\"=dword:00000001");
  inst.WriteGoodSettings();
  TfrmPrincipal window(Edition::Local, inst.programFolder);
  window.show();
  BoxReader reader;
  // The second press proves that the button works again after a failed run, and that each press
  // brings exactly one more box.
  for (int press = 1; press <= 2; ++press) {
    QTest::mouseClick(window.btnAtualizar, Qt::LeftButton);
    QCOMPARE(reader.boxes.size(), size_t(press));
    QCOMPARE(reader.boxes.back().caption, QString("atualizarOrvade"));
    QCOMPARE(reader.boxes.back().icon, QMessageBox::Critical);
    QCOMPARE(reader.boxes.back().text, QString("Invalid data type for 'PathWWWRoot'"));
    QVERIFY(!window.TerminateRequested());
  }
}

void WindowTest::localRunThroughTheButton() {
  // QFAIL leaves the test function at once, so nothing below runs without the database servers.
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
  TestInstallation inst;
  inst.WriteRegistryWebRoot();
  inst.AddLocalMarker(false);
  inst.WriteGoodSettings();
  // The helper returns an error text that is empty on success. The database starts at patch level
  // 3200.
  QCOMPARE(QString::fromStdString(testdb::CreateFirebird(inst.LocalDatabase(), {{"3.2", "3200"}})), QString());
  QCOMPARE(
      QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword)),
      QString());
  TfrmPrincipal window(Edition::Local, inst.programFolder);
  window.show();
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
  BoxReader reader;
  QTest::mouseClick(window.btnAtualizar, Qt::LeftButton);
  QCOMPARE(reader.boxes.size(), size_t(1));
  QCOMPARE(reader.boxes[0].caption, QString("Fim da atualização"));
  QCOMPARE(reader.boxes[0].icon, QMessageBox::Information);
  QCOMPARE(reader.boxes[0].text, QString("Atualização finalizada."));
  QVERIFY(window.TerminateRequested());
  // The level has moved from 3200 to 3201, so the run changed the database as well as the files.
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3201"));
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    QCOMPARE(TestInstallation::ReadFile(inst.LocalFolder() + "/" + name), content);
}

void WindowTest::interruptedUpdateUndoneAtStart() {
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
  TestInstallation inst;
  inst.WriteRegistryWebRoot();
  inst.AddLocalMarker(false);
  inst.WriteGoodSettings();
  QCOMPARE(testdb::CreateFirebird(inst.LocalDatabase(), {{"3.2", "3200"}}), std::string());
  QCOMPARE(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword), std::string());
  // The headless program's test build dies once its first file is in place:
  // step 1 the journal, 2 the swap recorded, 3 the new folder cad, 4 the new file.
  const QString hooked = QString::fromStdString(inst.programFolder + "/atualizar-orvade-hooks");
  // QFile::copy carries the permissions over, so the copy can be executed, and it returns false if
  // the target already exists.
  QVERIFY(QFile::copy(ORVADE_BIN_DIR "/atualizar-orvade-hooks", hooked));
  QProcess process;
  // Starts from the test's own environment, because a set process environment replaces the
  // inherited one instead of adding to it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ORVADE_TEST_KILL_AT_STEP", "4");
  process.setProcessEnvironment(environment);
  process.start(hooked, {});
  QVERIFY(process.waitForFinished(120000));
  // CrashExit shows that the program was killed and didn't finish by itself. With the next check
  // it proves that an update was really left half done; otherwise there would be nothing to undo.
  QCOMPARE(process.exitStatus(), QProcess::CrashExit);
  QVERIFY(QFile::exists(QString::fromStdString(inst.LocalFolder() + "/cad/cad_pessoa.asp")));

  TfrmPrincipal window(Edition::Local, inst.programFolder);
  window.show();
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
  BoxReader reader;
  // Called directly, without pressing the button. The box is still answered by the reader while
  // the call is running.
  QVERIFY(window.RecoverInterruptedUpdate());
  QCOMPARE(reader.boxes.size(), size_t(1));
  QCOMPARE(reader.boxes[0].caption, QString("Recuperação da atualização"));
  QCOMPARE(reader.boxes[0].icon, QMessageBox::Information);
  // The program died after its first new file, which replaced nothing, hence 0 restored and 1
  // removed.
  QCOMPARE(reader.boxes[0].text,
           QString::fromStdString("A atualização interrompida de " + inst.LocalFolder() +
                                  " foi desfeita: 0 arquivo(s) restaurado(s) e 1 arquivo(s) novo(s) removido(s). "
                                  "A instalação está como antes da atualização."));
  QVERIFY(!window.TerminateRequested());
  // The folder cad was made by the update too, so it has to go along with the file in it.
  QVERIFY(!QFile::exists(QString::fromStdString(inst.LocalFolder() + "/cad")));
  QCOMPARE(testdb::FirebirdPatchLevels(inst.LocalDatabase()), std::string("3200"));
}

void WindowTest::stateRunThroughTheFields() {
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
  TestInstallation inst;
  inst.WriteRegistryWebRoot();
  inst.AddStateMarker();
  inst.WriteGoodSettings();
  // The database name ends in 48, the number of the entry "SC - 48" that is picked below. It
  // already stands at patch level 3201.
  QCOMPARE(QString::fromStdString(testdb::CreatePostgres("pop48", {{"3.2", "3201"}})), QString());
  QCOMPARE(
      QString::fromStdString(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword)),
      QString());
  TfrmPrincipal window(Edition::Estado, inst.programFolder);
  window.show();
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
  BoxReader reader;
  // Pick "SC - 48" with the keyboard and type the server.
  window.cmbUF->setFocus();
  // The list isn't editable, so typed letters select the entry that begins with them; "SC" leads
  // to "SC - 48".
  QTest::keyClicks(window.cmbUF, "SC");
  QCOMPARE(window.cmbUF->currentText(), QString("SC - 48"));
  QTest::keyClicks(window.edtIPServidor, "127.0.0.2");
  QTest::mouseClick(window.btnAtualizar, Qt::LeftButton);
  QCOMPARE(reader.boxes.size(), size_t(1));
  QCOMPARE(reader.boxes[0].caption, QString("Fim da atualização"));
  QCOMPARE(reader.boxes[0].text, QString("Atualização finalizada."));
  QVERIFY(window.TerminateRequested());
  // The level is the same as at the start, so the run must finish normally with the database
  // already at 3201.
  QCOMPARE(testdb::PostgresPatchLevels("pop48"), std::string("3201"));
  for (const auto& [name, content] : TestInstallation::DefaultFiles())
    QCOMPARE(TestInstallation::ReadFile(inst.StateFolder() + "/" + name), content);
}

void WindowTest::windowAnswersDuringALongRun() {
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
  TestInstallation inst;
  inst.WriteRegistryWebRoot();
  inst.AddLocalMarker(false);
  inst.WriteGoodSettings();
  QCOMPARE(QString::fromStdString(testdb::CreateFirebird(inst.LocalDatabase(), {{"3.2", "3200"}})), QString());
  // A package large enough that testing and extracting it takes a good part
  // of a second: 48 MB of words that deflate about fourfold (another size in
  // MB from ORVADE_LONG_RUN_MB, to measure the window's longest pause).
  const std::size_t size = std::size_t(qEnvironmentVariableIntValue("ORVADE_LONG_RUN_MB") > 0
                                           ? qEnvironmentVariableIntValue("ORVADE_LONG_RUN_MB")
                                           : 48)
                           << 20;
  std::string big;
  big.reserve(size);
  // A fixed seed gives the same content on each run, and the unsigned arithmetic wraps around by
  // definition. The first step gives seed 1103527590; its upper bits are 16838, and 16838 % 23 = 2
  // makes the letter 'c'. Roughly every seventh letter is followed by a space.
  for (std::uint32_t seed = 1; big.size() < size;) {
    seed = seed * 1103515245u + 12345u;
    big += static_cast<char>('a' + (seed >> 16) % 23);
    if ((seed >> 8) % 7 == 0) big += ' ';
  }
  auto files = TestInstallation::DefaultFiles();
  files["dados/grande.bin"] = big;
  QCOMPARE(QString::fromStdString(inst.WritePackage(files, TestInstallation::PackagePassword)), QString());
  TfrmPrincipal window(Edition::Local, inst.programFolder);
  window.show();
  BoxReader reader;
  // Ticks of a timer while the run works, before its box: they only come
  // when the window's events flow during the run.
  int ticksDuringRun = 0;
  bool buttonEnabledDuringRun = false;
  bool running = false;
  QElapsedTimer clock;
  qint64 lastEvent = 0, longestPause = 0;
  bool boxSeen = false;
  // Measures the time since the previous event. With ticks at 20, 40 and 140 ms the longest pause
  // is 100 ms. The first one counts from the start of the clock, just before the click.
  const auto eventSeen = [&] {
    longestPause = std::max(longestPause, clock.elapsed() - lastEvent);
    lastEvent = clock.elapsed();
  };
  // Declared after the variables its handler captures by reference, so it is destroyed before them
  // and can't tick into dead ones.
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!running) return;
    // The reader may not have recorded a box that is already up, so an active modal widget counts
    // as well. Later ticks are ignored, since the time a box is open is not part of the run.
    if (!reader.boxes.empty() || QApplication::activeModalWidget()) {
      // The first box (within a tick): the run's work is over.
      if (!boxSeen) eventSeen();
      boxSeen = true;
      return;
    }
    ++ticksDuringRun;
    // The |= keeps a single sighting: one tick that finds the button enabled is enough to fail the
    // check below.
    buttonEnabledDuringRun |= window.btnAtualizar->isEnabled();
    eventSeen();
  });
  ticker.start(20);
  // Set before the click, because mouseClick returns only after the run and its box are over.
  running = true;
  clock.start();
  QTest::mouseClick(window.btnAtualizar, Qt::LeftButton);
  running = false;
  qInfo("package of %zu MB: longest pause of the window's events during the run: %lld ms", size >> 20,
        static_cast<long long>(longestPause));
  QCOMPARE(reader.boxes.size(), size_t(1));
  QCOMPARE(reader.boxes[0].text, QString("Atualização finalizada."));
  // Three ticks of a 20 ms timer are a low bar that a fast machine can still meet, while a run
  // that blocks the window's events gives none.
  QVERIFY2(ticksDuringRun >= 3, qPrintable(QString("ticks during the run: %1").arg(ticksDuringRun)));
  QVERIFY(!buttonEnabledDuringRun);
  // Compares to a bool so that a failure prints true or false and not the contents of a 48 MB
  // file.
  QCOMPARE(TestInstallation::ReadFile(inst.LocalFolder() + "/dados/grande.bin") == big, true);
}

// Supplies main() with a QApplication, which widgets need, and runs the slots. As the class with
// Q_OBJECT is in a .cpp file, its moc output has to be included below.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
