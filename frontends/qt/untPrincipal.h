// The updater's one window: a notice, the button that starts the update and,
// in the state edition, the state and server fields.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "updater/RunHost.h"
#include "updater/UpdateRun.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmPrincipal : public QWidget, public RunHost {
  Q_OBJECT

public:
  // `edition` is the build's edition constant; `programFolder` the folder of
  // the program (package and settings).
  TfrmPrincipal(Edition edition, const std::string& programFolder, QWidget* parent = nullptr);
  ~TfrmPrincipal() override;

  // Controls, named as designed.
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QPushButton* btnAtualizar;
  QGroupBox* grpBxConfigPostgres;
  QLabel* lbUF;
  QLabel* lbIPServidor;
  QComboBox* cmbUF;
  QLineEdit* edtIPServidor;

  UpdateRun& Run() { return *run_; }
  // At start, before the user can press anything: undoes an update that a
  // killed process left half done (an information box per installation).
  // False after an error box when that failed; the program then ends.
  bool RecoverInterruptedUpdate();
  bool TerminateRequested() const { return terminateRequested_; }

  // RunHost
  void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
  void Terminate() override;
  int StateIndex() const override;
  std::string StateText() const override;
  std::string ServerText() const override;
  void FocusState() override;
  void FocusServer() override;

signals:
  // The program has been asked to end; the application quits on it.
  void terminateRequested();

public slots:
  void btnAtualizarClick();

private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void FormCreate(Edition edition);
  // The class library's handler of errors no step caught: a box with the
  // error's message; the window stays open.
  void ShowUnhandledError(std::string text);

  // Runs `work` on the window's thread and waits for it: the run calls the
  // window from its worker thread.
  void OnWindowThread(const std::function<void()>& work);

  std::unique_ptr<UpdateRun> run_;
  std::atomic<bool> terminateRequested_{false};
  // A run is under way on the worker thread.
  bool running_ = false;
  // The state edition's fields as they were when the button was pressed; the
  // worker reads these, never the widgets.
  int stateIndex_ = -1;
  std::string stateText_;
  std::string serverText_;
};
