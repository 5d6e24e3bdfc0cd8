/*
 * Lays out the update window in fixed pixels and runs the update on a worker thread while a nested
 * event loop keeps the window responsive. The constructor builds the full state layout first and
 * then cuts it down for the local edition. A click copies the fields, starts the worker and waits
 * for it. Meanwhile the run calls back through the RunHost methods, which either hand out those
 * copies or carry their work over to the window's thread and wait.
 */
#include "frontends/qt/untPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "updater/Edition.h"
#include "updater/Messages.h"
#include "updater/StateList.h"
#include "updater/UpdateRecovery.h"
#include "frontends/qt/WindowFont.h"

namespace {

constexpr int ClientWidth = 309;
constexpr int ClientHeight = 281;
// The local edition's outer height of 183 pixels, less the 27 pixels of title
// bar and borders of the system the window was designed on.
constexpr int LocalClientHeight = 183 - 27;

// Reads the text as UTF-8, the encoding toStdString uses on the way back.
QString Q(const std::string& s) { return QString::fromStdString(s); }

void BlackText(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
}

}  // namespace

// FormCreate hides, moves and retitles what BuildControls has made, so their order is fixed.
TfrmPrincipal::TfrmPrincipal(Edition edition, const std::string& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      run_(std::make_unique<UpdateRun>(*this, programFolder)) {
  setObjectName("frmPrincipal");
  BuildControls();
  FormCreate(edition);
}

TfrmPrincipal::~TfrmPrincipal() = default;

// Each control has a Qt parent that deletes it, so the raw pointers need no cleanup.
void TfrmPrincipal::BuildControls() {
  setWindowTitle(Q(msg::TituloJanela));
  setFont(DesignedFont());
  // The system's button-face colour.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);

  GroupBox1 = new QGroupBox(Q(msg::RotuloAviso), this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(16, 16, 281, 81);

  Label1 = new QLabel(GroupBox1);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 16, 260, 52);
  Label1->setWordWrap(true);
  // Keeps characters such as "<" in the notice from being taken as markup.
  Label1->setTextFormat(Qt::PlainText);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setText(Q(msg::Aviso));

  btnAtualizar = new QPushButton(Q(msg::BotaoAtualizar), this);
  btnAtualizar->setObjectName("btnAtualizar");
  btnAtualizar->setGeometry(112, 248, 75, 25);
  connect(btnAtualizar, &QPushButton::clicked, this, &TfrmPrincipal::btnAtualizarClick);

  grpBxConfigPostgres = new QGroupBox(Q(msg::RotuloDados), this);
  grpBxConfigPostgres->setObjectName("grpBxConfigPostgres");
  grpBxConfigPostgres->setGeometry(16, 112, 281, 129);

  lbUF = new QLabel(Q(msg::RotuloUF), grpBxConfigPostgres);
  lbUF->setObjectName("lbUF");
  lbUF->setGeometry(12, 24, 17, 13);
  BlackText(lbUF);

  lbIPServidor = new QLabel(Q(msg::RotuloServidor), grpBxConfigPostgres);
  lbIPServidor->setObjectName("lbIPServidor");
  lbIPServidor->setGeometry(12, 68, 187, 13);
  BlackText(lbIPServidor);

  cmbUF = new QComboBox(grpBxConfigPostgres);
  cmbUF->setObjectName("cmbUF");
  cmbUF->setGeometry(12, 40, 69, 21);
  cmbUF->setEditable(false);
  for (const char* state : States) cmbUF->addItem(QString::fromLatin1(state));
  // Adding items to an empty combo box selects the first one; clearing that makes StateIndex give
  // -1 until the user picks a state.
  cmbUF->setCurrentIndex(-1);

  edtIPServidor = new QLineEdit(grpBxConfigPostgres);
  edtIPServidor->setObjectName("edtIPServidor");
  edtIPServidor->setGeometry(12, 84, 209, 21);
  // Room for a dotted IPv4 address at its longest: four groups of three digits and three dots, 4 *
  // 3 + 3 = 15.
  edtIPServidor->setMaxLength(15);

  // Tab order: the notice, the button, then the state fields.
  setTabOrder(btnAtualizar, cmbUF);
  setTabOrder(cmbUF, edtIPServidor);
  btnAtualizar->setFocus();

  setFixedSize(ClientWidth, ClientHeight);
}

void TfrmPrincipal::FormCreate(Edition edition) {
  run_->tipoInstalacao = edition;
  if (run_->tipoInstalacao == Edition::Local) {
    // Hiding the group box hides the state fields inside it too, which also takes them out of the
    // tab order.
    grpBxConfigPostgres->hide();
    setFixedSize(ClientWidth, LocalClientHeight);
    // Moved up from 248: with its height of 25 the button now ends at 139, inside the client
    // height of 183 - 27 = 156.
    btnAtualizar->move(112, 114);
  }
  setWindowTitle(windowTitle() + " - [" + Q(EditionCaption(run_->tipoInstalacao)) + "]");
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QCoreApplication::processEvents();
}

void TfrmPrincipal::btnAtualizarClick() {
  if (running_) return;
  // The run goes on a worker thread while this handler keeps the window's
  // events flowing (painting, the system's "is it alive" checks): a large
  // package takes seconds to extract. The handler still returns only when the
  // run has ended, as before.
  stateIndex_ = StateIndex();
  stateText_ = StateText();
  serverText_ = ServerText();
  // Set after the copies and before the thread starts, so the worker sees finished values without
  // a lock.
  running_ = true;
  btnAtualizar->setEnabled(false);
  // The message of an error that no step caught, taken where it is caught.
  std::optional<std::string> unhandled;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      run_->btnAtualizarClick();
    } catch (const std::exception& e) {
      // An exception leaving the thread's function would end the whole process, so its text is
      // kept for the window's thread.
      unhandled = e.what();
    } catch (...) {
      unhandled = "Unknown error";
    }
    // Queued, so the quit waits for loop.exec() even when the run ends before the loop has
    // started; a direct call that early would be lost and the loop would never end.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // Once joined, the worker can no longer touch `loop` or `unhandled`, both locals of this
  // handler.
  worker.join();
  running_ = false;
  btnAtualizar->setEnabled(true);
  if (unhandled) ShowUnhandledError(*unhandled);
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
  // A run is never cut short.
  if (running_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TfrmPrincipal::OnWindowThread(const std::function<void()>& work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  // Needs the window's event loop to be turning, which loop.exec() in btnAtualizarClick provides
  // during a run.
  QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

// The leading :: selects the free function; without it the name would resolve to this method.
bool TfrmPrincipal::RecoverInterruptedUpdate() { return ::RecoverInterruptedUpdate(*this, run_->ProgramFolder()); }

// The test compares character codes: "Failed" ends in 'd' (100), above '.' (46), and gains a
// period, while "Failed!" ends in '!' (33) and stays as it is.
void TfrmPrincipal::ShowUnhandledError(std::string text) {
  // The class library ends the message with a period when it has none.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBox(text, QCoreApplication::applicationName().toStdString(), BoxIcon::Error);
}

void TfrmPrincipal::MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
  if (QThread::currentThread() != thread()) {
    // Capturing by reference works because the call returns only after the box is closed; the
    // second entry is on the window's thread and goes on below.
    OnWindowThread([&] { MessageBox(text, caption, icon); });
    return;
  }
  const QMessageBox::Icon qicon = icon == BoxIcon::Information ? QMessageBox::Information
                                  : icon == BoxIcon::Warning   ? QMessageBox::Warning
                                                               : QMessageBox::Critical;
  QMessageBox box(qicon, Q(caption), Q(text), QMessageBox::Ok, this);
  box.setObjectName("messageBox");
  box.setFont(font());
  box.exec();
}

void TfrmPrincipal::Terminate() {
  // Set before the signal goes out, so whatever reacts to it already finds the flag true; atomic
  // because the worker may set it while the window's thread reads it.
  terminateRequested_ = true;
  OnWindowThread([this] { emit terminateRequested(); });
}

// On the worker thread the fields read as they were when the button was
// pressed.
int TfrmPrincipal::StateIndex() const {
  if (QThread::currentThread() != thread()) return stateIndex_;
  return cmbUF->currentIndex();
}

std::string TfrmPrincipal::StateText() const {
  if (QThread::currentThread() != thread()) return stateText_;
  // With nothing selected the text is empty, matching an index of -1.
  return cmbUF->currentIndex() < 0 ? std::string() : cmbUF->currentText().toStdString();
}

std::string TfrmPrincipal::ServerText() const {
  if (QThread::currentThread() != thread()) return serverText_;
  return edtIPServidor->text().toStdString();
}

// Returns once the focus has moved, so the run's next step comes after it.
void TfrmPrincipal::FocusState() {
  OnWindowThread([this] { cmbUF->setFocus(); });
}

void TfrmPrincipal::FocusServer() {
  OnWindowThread([this] { edtIPServidor->setFocus(); });
}
