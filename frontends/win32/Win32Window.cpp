#include "frontends/win32/Win32Window.h"

#include <commctrl.h>

#include "updater/Edition.h"
#include "updater/Messages.h"
#include "updater/StateList.h"
#include "updater/WideText.h"
#include "platform/MessageBox.h"

namespace {

constexpr const wchar_t* WindowClassName = L"TfrmPrincipal";

constexpr int ClientWidth = 309;
constexpr int ClientHeight = 281;
// The local edition's outer height of 183 pixels, less the 27 pixels of title
// bar and borders of the system the window was designed on: the client area
// keeps its designed size whatever the frame of this system.
constexpr int LocalClientHeight = 183 - 27;

// Messages from the worker to the window's thread.
constexpr UINT WmRunOnWindowThread = WM_APP + 1;  // lParam: std::function<void()>*
constexpr UINT WmRunFinished = WM_APP + 2;
constexpr UINT WmProgress = WM_APP + 3;  // wParam: percent

// Group boxes hold their controls as designed; here the controls are the
// window's own children (so that the dialog keys reach them) placed at the
// group box's position plus their own.
constexpr int ConfigLeft = 16, ConfigTop = 112;
constexpr int AvisoLeft = 16, AvisoTop = 16;

UINT IconStyle(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return MB_ICONINFORMATION;
    case BoxIcon::Warning: return MB_ICONWARNING;
    case BoxIcon::Error: break;
  }
  return MB_ICONERROR;
}

std::wstring WindowText(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
  return text;
}

}  // namespace

Win32Window::Win32Window(HINSTANCE instance, Edition edition, std::string applicationName)
    : instance_(instance),
      edition_(edition),
      applicationName_(std::move(applicationName)),
      windowThread_(GetCurrentThreadId()) {
  // The taskbar's interface is a COM object of the window's thread.
  comInitialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  taskbarButtonCreated_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance_;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
  // The system's button-face colour.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClassName;
  RegisterClassExW(&windowClass);  // fails harmlessly when a second window registers again

  // "MS Sans Serif", height -11: 8 points on a 96 DPI screen.
  font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");

  // Single border, not resizable, system menu and minimise only.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClassName, Utf8ToWide(msg::TituloJanela).c_str(), style,
                            CW_USEDEFAULT, CW_USEDEFAULT, ClientWidth, ClientHeight, nullptr, nullptr, instance_, this);
  CreateControls();
  FormCreate();
}

Win32Window::~Win32Window() {
  if (worker_.joinable()) worker_.join();
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
  if (taskbar_) taskbar_->Release();
  if (comInitialised_) CoUninitialize();
}

HWND Win32Window::AddControl(const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle, int id,
                             int left, int top, int width, int height) {
  HWND control =
      CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, left, top, width, height,
                      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void Win32Window::CreateControls() {
  // Creation order is the tab order: the button, then the state list and the
  // server box. Group boxes and labels take no focus.
  GroupBox1 =
      AddControl(L"BUTTON", Utf8ToWide(msg::RotuloAviso), BS_GROUPBOX, 0, IdGroupBox1, AvisoLeft, AvisoTop, 281, 81);
  Label1 = AddControl(L"STATIC", Utf8ToWide(msg::Aviso), SS_LEFT | SS_NOPREFIX, 0, IdLabel1, AvisoLeft + 8,
                      AvisoTop + 16, 260, 52);
  btnAtualizar = AddControl(L"BUTTON", Utf8ToWide(msg::BotaoAtualizar), BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0,
                            IdBtnAtualizar, 112, 248, 75, 25);
  grpBxConfigPostgres = AddControl(L"BUTTON", Utf8ToWide(msg::RotuloDados), BS_GROUPBOX, 0, IdGrpBxConfigPostgres,
                                   ConfigLeft, ConfigTop, 281, 129);
  lbUF = AddControl(L"STATIC", Utf8ToWide(msg::RotuloUF), SS_LEFT, 0, IdLbUF, ConfigLeft + 12, ConfigTop + 24, 17, 13);
  lbIPServidor = AddControl(L"STATIC", Utf8ToWide(msg::RotuloServidor), SS_LEFT, 0, IdLbIPServidor, ConfigLeft + 12,
                            ConfigTop + 68, 187, 13);
  // A drop-down list's height includes its opened list; the closed box is as
  // high as its selection field.
  cmbUF = AddControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0, IdCmbUF,
                     ConfigLeft + 12, ConfigTop + 40, 69, 21 + 13 * 12);
  for (const char* state : States)
    SendMessageW(cmbUF, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(state).c_str()));
  SendMessageW(cmbUF, CB_SETITEMHEIGHT, 0, 13);
  SendMessageW(cmbUF, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  edtIPServidor = AddControl(L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE,
                             IdEdtIPServidor, ConfigLeft + 12, ConfigTop + 84, 209, 21);
  SendMessageW(edtIPServidor, EM_LIMITTEXT, 15, 0);
}

void Win32Window::SetClientSize(int width, int height) {
  RECT outer = {0, 0, width, height};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  const int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
  // Centred on the desktop's work area.
  RECT desktop = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  const int left = desktop.left + (desktop.right - desktop.left - outerWidth) / 2;
  const int top = desktop.top + (desktop.bottom - desktop.top - outerHeight) / 2;
  SetWindowPos(window_, nullptr, left, top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::FormCreate() {
  int clientHeight = ClientHeight;
  if (edition_ == Edition::Local) {
    for (HWND control : {grpBxConfigPostgres, lbUF, lbIPServidor, cmbUF, edtIPServidor}) ShowWindow(control, SW_HIDE);
    clientHeight = LocalClientHeight;
    SetWindowPos(btnAtualizar, nullptr, 112, 114, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetClientSize(ClientWidth, clientHeight);
  SetWindowTextW(window_, (WindowText(window_) + L" - [" + Utf8ToWide(EditionCaption(edition_)) + L"]").c_str());
}

void Win32Window::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(btnAtualizar);
}

int Win32Window::RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window_ && IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->Dispatch(message, wParam, lParam);
}

LRESULT Win32Window::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == taskbarButtonCreated_ && taskbarButtonCreated_ != 0 && !taskbar_ && comInitialised_) {
    ITaskbarList3* taskbar = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&taskbar)))) {
      if (SUCCEEDED(taskbar->HrInit())) {
        taskbar_ = taskbar;
      } else {
        taskbar->Release();
      }
    }
    return 0;
  }
  switch (message) {
    case WM_SETCURSOR:
      // The wait cursor over the window and its controls while the run works.
      if (running_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
        return TRUE;
      }
      break;
    case WmProgress:
      if (taskbar_ && running_) taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(wParam), 100);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IdBtnAtualizar && HIWORD(wParam) == BN_CLICKED) {
        btnAtualizarClick();
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC: {
      // Labels in black on the window's colour.
      HDC context = reinterpret_cast<HDC>(wParam);
      SetTextColor(context, RGB(0, 0, 0));
      SetBkColor(context, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WmRunOnWindowThread: (*reinterpret_cast<std::function<void()>*>(lParam))(); return 0;
    case WmRunFinished: RunFinished(); return 0;
    case WM_CLOSE:
      // A run is never cut short: the window closes once it has ended.
      if (running_) return 0;
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32Window::btnAtualizarClick() {
  if (running_ || terminateRequested_ || !runAction_) return;
  stateIndex_ = static_cast<int>(SendMessageW(cmbUF, CB_GETCURSEL, 0, 0));
  stateText_ = stateIndex_ >= 0 && stateIndex_ < StateCount ? States[stateIndex_] : std::string();
  serverText_ = WideToAnsi(WindowText(edtIPServidor));
  running_ = true;
  unhandled_.reset();
  postedPercent_ = -1;
  EnableWindow(btnAtualizar, FALSE);
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this] {
    try {
      runAction_();
    } catch (const std::exception& e) {
      unhandled_ = e.what();
    } catch (...) {
      unhandled_ = "Unknown error";
    }
    PostMessageW(window_, WmRunFinished, 0, 0);
  });
}

void Win32Window::RunFinished() {
  if (worker_.joinable()) worker_.join();
  running_ = false;
  if (taskbar_) taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
  if (unhandled_) {
    // The class library's handler of errors no step caught: a box with the
    // error's message; the window stays open.
    std::string text = std::move(*unhandled_);
    unhandled_.reset();
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    ShowBox(MixedTextToWide(text), MixedTextToWide(applicationName_), MB_OK | MB_ICONERROR);
  }
  if (terminateRequested_) {
    DestroyWindow(window_);
    return;
  }
  EnableWindow(btnAtualizar, TRUE);
  // The focus stays where the run put it; after a run that moved it nowhere
  // it returns to the button.
  if (!GetFocus()) SetFocus(btnAtualizar);
}

void Win32Window::Progress(int percent) {
  // Posted, never sent: the worker does not wait for the window's thread,
  // and each share is posted once.
  if (postedPercent_.exchange(percent) != percent && window_)
    PostMessageW(window_, WmProgress, static_cast<WPARAM>(percent), 0);
}

int Win32Window::ShowBox(const std::wstring& text, const std::wstring& caption, UINT style) {
  return MessageBoxW(window_, text.c_str(), caption.c_str(), style);
}

void Win32Window::OnWindowThread(const std::function<void()>& work) {
  if (GetCurrentThreadId() == windowThread_) {
    work();
    return;
  }
  // SendMessage waits until the window's thread has run the work.
  auto call = work;
  SendMessageW(window_, WmRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&call));
}

int Win32Window::ShowBoxFromAnyThread(const std::wstring& text, const std::wstring& caption, UINT style) {
  int answer = 0;
  OnWindowThread([&] { answer = ShowBox(text, caption, style); });
  return answer;
}

void Win32Window::MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
  ShowBoxFromAnyThread(MixedTextToWide(text), MixedTextToWide(caption), MB_OK | IconStyle(icon));
}

void Win32Window::FocusState() {
  OnWindowThread([this] { SetFocus(cmbUF); });
}

void Win32Window::FocusServer() {
  OnWindowThread([this] { SetFocus(edtIPServidor); });
}

void Win32Window::InstallEngineQuestions() {
  InstallMessageBoxHandler([this](const std::string& text, const std::string& caption, TMessageBoxButtons buttons) {
    const UINT style = MB_ICONWARNING | (buttons == TMessageBoxButtons::Ok ? MB_OK : MB_OKCANCEL);
    return ShowBoxFromAnyThread(MixedTextToWide(text), MixedTextToWide(caption), style) == IDOK
               ? TMessageBoxAnswer::Ok
               : TMessageBoxAnswer::Cancel;
  });
}
