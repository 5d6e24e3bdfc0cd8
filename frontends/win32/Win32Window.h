// The updater's one window on Windows, made with the Win32 API: a notice, the
// button that starts the update and, in the state edition, the state and
// server fields. It is the RunHost of the update run.
//
// The run goes on a worker thread so that the window keeps painting and
// answering the system while a large package is extracted; the button is
// disabled meanwhile and closing the window waits for the run. Each message
// box of the run is shown by the window's own thread, which the worker waits
// for, so the boxes stay modal to the window as if the run were its own.
// While it runs, the window shows the wait cursor and its taskbar button the
// run's progress.
#pragma once

#include <windows.h>
// After windows.h.
#include <shobjidl.h>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "updater/Edition.h"
#include "updater/RunHost.h"

class Win32Window : public RunHost {
public:
  // Control identifiers, in tab order of the controls that take the focus.
  enum ControlId : int {
    IdGroupBox1 = 101,
    IdLabel1,
    IdBtnAtualizar,
    IdGrpBxConfigPostgres,
    IdLbUF,
    IdLbIPServidor,
    IdCmbUF,
    IdEdtIPServidor,
  };

  // `edition` is the build's edition constant; `applicationName` captions
  // the box of an error that no step of the run handled.
  Win32Window(HINSTANCE instance, Edition edition, std::string applicationName);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // What a press of the button does, on the worker thread. An exception that
  // leaves it is shown in a box and the window stays open.
  void SetRunAction(std::function<void()> action) { runAction_ = std::move(action); }

  HWND Handle() const { return window_; }
  bool Running() const { return running_; }
  bool TerminateRequested() const { return terminateRequested_; }

  void Show(int showCommand);
  // The message loop, with the dialog keys (Tab, Alt+A) of the controls;
  // returns when the window has been closed.
  int RunMessageLoop();

  // RunHost: called by the run on the worker thread (or on the window's
  // thread when the run is driven directly).
  void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
  void Terminate() override { terminateRequested_ = true; }
  int StateIndex() const override { return stateIndex_; }
  std::string StateText() const override { return stateText_; }
  std::string ServerText() const override { return serverText_; }
  void FocusState() override;
  void FocusServer() override;
  void Progress(int percent) override;

  // The engine's questions (insert a disk, next volume) in a box of this
  // window, whichever thread asks them.
  void InstallEngineQuestions();

private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  void CreateControls();
  void FormCreate();
  HWND AddControl(const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle, int id, int left,
                  int top, int width, int height);
  void SetClientSize(int width, int height);
  void btnAtualizarClick();
  void RunFinished();
  // Shows a box on the window's thread and returns the button pressed.
  int ShowBox(const std::wstring& text, const std::wstring& caption, UINT style);
  int ShowBoxFromAnyThread(const std::wstring& text, const std::wstring& caption, UINT style);
  // Runs `work` on the window's thread and waits for it.
  void OnWindowThread(const std::function<void()>& work);

  HINSTANCE instance_;
  Edition edition_;
  std::string applicationName_;
  DWORD windowThread_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HWND GroupBox1 = nullptr, Label1 = nullptr, btnAtualizar = nullptr, grpBxConfigPostgres = nullptr, lbUF = nullptr,
       lbIPServidor = nullptr, cmbUF = nullptr, edtIPServidor = nullptr;

  std::function<void()> runAction_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<bool> terminateRequested_{false};
  // The message of an error the run did not catch, taken where it was caught.
  std::optional<std::string> unhandled_;
  // The state edition's fields as they were when the button was pressed; the
  // worker reads these, never the controls.
  int stateIndex_ = -1;
  std::string stateText_;
  std::string serverText_;
  // The taskbar button's progress: the interface once the button exists
  // (null where the system has none), and the last share posted.
  bool comInitialised_ = false;
  UINT taskbarButtonCreated_ = 0;
  ITaskbarList3* taskbar_ = nullptr;
  std::atomic<int> postedPercent_{-1};
};
