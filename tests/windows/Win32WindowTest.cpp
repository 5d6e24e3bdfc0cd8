// The Win32 window in this process: both editions' layout, texts, font, state
// list, tab order and keys; a run on the worker thread keeps the window
// answering, its boxes are shown by the window with the right text and icon,
// the fields reach the run, and the end of the program closes the window.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "updater/Edition.h"
#include "updater/StateList.h"
#include "updater/WideText.h"
#include "frontends/win32/Win32Window.h"
#include "tests/windows/MessageBoxReader.h"

namespace {

using Id = Win32Window::ControlId;

// Dispatches this thread's messages (with the dialog keys) until `done` or
// the time limit; returns `done()`.
bool PumpUntil(HWND window, const std::function<bool()>& done, unsigned timeoutMs = 10000) {
  // The condition is tested before any message is taken, so one that already holds returns at
  // once. The queue is then emptied completely before it is tested again.
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done() && GetTickCount64() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The window may be destroyed while this loop runs, so it is checked for each message.
      // IsDialogMessageW has already dispatched what it accepts, and going on to DispatchMessageW
      // would deliver the message twice.
      if (IsWindow(window) && IsDialogMessageW(window, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Waits for new input but no longer than 10 ms, because a condition changed by another thread
    // need not bring a message with it.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return done();
}

// A RECT is laid out as two POINTs, so both corners are mapped from screen to client coordinates
// in one call.
RECT ClientRectOf(HWND window, HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

struct Designed {
  Id id;
  const wchar_t* className;
  std::string text;
  int left, top, width, height;  // relative to the client area
};

const std::string Notice =
    "Ao realizar esta atualização, certifique-se que não haja acessos ao sistema ORVADE. \r\n\r\n"
    "Pressione o botão abaixo para iniciar a atualização.";

// The controls inside a group box are placed at the box's position plus
// their own designed one.
const Designed StateControls[] = {
    {Id::IdGroupBox1, L"Button", " Aviso: ", 16, 16, 281, 81},
    {Id::IdLabel1, L"Static", Notice, 16 + 8, 16 + 16, 260, 52},
    {Id::IdBtnAtualizar, L"Button", "&Atualizar", 112, 248, 75, 25},
    {Id::IdGrpBxConfigPostgres, L"Button", " Informe os dados abaixo: ", 16, 112, 281, 129},
    {Id::IdLbUF, L"Static", "UF:", 16 + 12, 112 + 24, 17, 13},
    {Id::IdLbIPServidor, L"Static", "IP ou nome do servidor do PostgreSQL:", 16 + 12, 112 + 68, 187, 13},
    {Id::IdCmbUF, L"ComboBox", "", 16 + 12, 112 + 40, 69, 21},
    {Id::IdEdtIPServidor, L"Edit", "", 16 + 12, 112 + 84, 209, 21},
};

// Holds one window, created and pumped on the test's own thread, and the thread that answers its
// boxes. Tests open the edition they need, start a run by the button and pump messages until it
// ends, since the window can do nothing while this thread is blocked.
class Win32WindowTest : public ::testing::Test {
protected:
  void Open(Edition edition) {
    window_ = std::make_unique<Win32Window>(GetModuleHandleW(nullptr), edition, "atualizarOrvade");
    window_->Show(SW_SHOWNORMAL);
  }
  HWND Main() const { return window_->Handle(); }
  HWND Control(Id id) const { return GetDlgItem(Main(), id); }

  // Reads the next box of this process from another thread (this thread
  // shows it) and presses OK.
  void ReadNextBox(SeenBox& seen) {
    // The thread writes through a reference, so the box must outlive it and may be read only after
    // reader_ is joined. Join also before calling this again: assigning to a std::thread that is
    // still joinable ends the process. With no box within 10 seconds nothing is pressed.
    reader_ = std::thread([&seen] {
      if (WaitForMessageBox(GetCurrentProcessId(), seen, 10000)) PressOk(seen);
    });
  }
  void TearDown() override {
    // A test that stopped early may have left the reader unjoined, and destroying a joinable
    // std::thread ends the process.
    if (reader_.joinable()) reader_.join();
    // A run still at work may need this thread to show a box, so messages are pumped until it ends
    // or the time limit passes, and only then is the window destroyed.
    if (window_ && IsWindow(Main())) PumpUntil(Main(), [this] { return !window_->Running(); });
    window_.reset();
  }

  std::unique_ptr<Win32Window> window_;
  std::thread reader_;
};

TEST_F(Win32WindowTest, StateEditionLayoutTextsAndWindowStyle) {
  Open(Edition::Estado);
  EXPECT_EQ(TextOf(Main()), Wide("Atualização ORVADE - [ESTADO]"));
  RECT client;
  GetClientRect(Main(), &client);
  EXPECT_EQ(client.right, 309);
  EXPECT_EQ(client.bottom, 281);
  const LONG_PTR style = GetWindowLongPtrW(Main(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);  // single border, not resizable
  for (const Designed& designed : StateControls) {
    SCOPED_TRACE(designed.id);
    HWND control = Control(designed.id);
    ASSERT_NE(control, nullptr);
    wchar_t className[32] = {};
    GetClassNameW(control, className, 32);
    // Window class names are not case-sensitive, so the comparison ignores case. It takes narrow
    // strings, hence the conversion.
    EXPECT_STRCASEEQ(WideToUtf8(className).c_str(), WideToUtf8(designed.className).c_str());
    EXPECT_EQ(TextOf(control), Wide(designed.text));
    EXPECT_TRUE(IsWindowVisible(control));
    const RECT rect = ClientRectOf(Main(), control);
    EXPECT_EQ(rect.left, designed.left);
    EXPECT_EQ(rect.top, designed.top);
    EXPECT_EQ(rect.right - rect.left, designed.width);
    EXPECT_EQ(rect.bottom - rect.top, designed.height);
  }
}

TEST_F(Win32WindowTest, LocalEditionHidesTheStateFieldsAndMovesTheButton) {
  Open(Edition::Local);
  EXPECT_EQ(TextOf(Main()), Wide("Atualização ORVADE - [LOCAL]"));
  RECT client;
  GetClientRect(Main(), &client);
  EXPECT_EQ(client.right, 309);
  // 156 pixels, against 281 in the state edition.
  EXPECT_EQ(client.bottom, 183 - 27);
  for (Id hidden : {Id::IdGrpBxConfigPostgres, Id::IdLbUF, Id::IdLbIPServidor, Id::IdCmbUF, Id::IdEdtIPServidor})
    EXPECT_FALSE(IsWindowVisible(Control(hidden))) << hidden;
  const RECT button = ClientRectOf(Main(), Control(Id::IdBtnAtualizar));
  EXPECT_EQ(button.left, 112);
  // The state edition has the button at 248, which would lie below this window's 156. At 114, with
  // the designed height of 25, it ends at 139.
  EXPECT_EQ(button.top, 114);
  // The button and the notice lie wholly inside the shorter window.
  EXPECT_LE(button.bottom, client.bottom);
  EXPECT_LE(ClientRectOf(Main(), Control(Id::IdGroupBox1)).bottom, client.bottom);
}

TEST_F(Win32WindowTest, EveryControlUsesTheDesignedFont) {
  Open(Edition::Estado);
  for (const Designed& designed : StateControls) {
    SCOPED_TRACE(designed.id);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(Control(designed.id), WM_GETFONT, 0, 0));
    // WM_GETFONT gives null for a control that was never sent a font and draws with the system
    // one.
    ASSERT_NE(font, nullptr);
    LOGFONTW logFont = {};
    ASSERT_GT(GetObjectW(font, sizeof logFont, &logFont), 0);
    EXPECT_EQ(std::wstring(logFont.lfFaceName), L"MS Sans Serif");
    // A negative height measures the characters without the internal leading. 8 points at 96 dots
    // per inch are 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(logFont.lfHeight, -11);
  }
}

TEST_F(Win32WindowTest, StateListAndServerBox) {
  Open(Edition::Estado);
  HWND list = Control(Id::IdCmbUF);
  // The low two bits hold the combo box type as a number from 1 to 3, not as separate flags, so
  // they are masked and compared whole.
  EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & 3, CBS_DROPDOWNLIST);  // selection only
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), StateCount);
  for (int i = 0; i < StateCount; ++i) {
    // CB_GETLBTEXT is given no buffer size, so this must hold the longest entry and its
    // terminator; "SP - 11" takes 8.
    wchar_t item[16] = {};
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), Wide(States[i]));
  }
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);  // nothing selected
  EXPECT_EQ(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0), 13);

  HWND server = Control(Id::IdEdtIPServidor);
  EXPECT_EQ(SendMessageW(server, EM_GETLIMITTEXT, 0, 0), 15);
  SetFocus(server);
  for (char c : std::string("192.168.100.200.extra")) SendMessageW(server, WM_CHAR, static_cast<WPARAM>(c), 0);
  EXPECT_EQ(TextOf(server), L"192.168.100.200");
}

TEST_F(Win32WindowTest, TabOrderIsButtonStateListServerBox) {
  Open(Edition::Estado);
  HWND button = Control(Id::IdBtnAtualizar), list = Control(Id::IdCmbUF), server = Control(Id::IdEdtIPServidor);
  EXPECT_EQ(GetFocus(), button);
  EXPECT_EQ(GetNextDlgTabItem(Main(), button, FALSE), list);
  EXPECT_EQ(GetNextDlgTabItem(Main(), list, FALSE), server);
  // After the last tab stop the search wraps round to the first.
  EXPECT_EQ(GetNextDlgTabItem(Main(), server, FALSE), button);
  window_.reset();
  Open(Edition::Local);  // the hidden fields take no focus
  // The earlier handles belonged to the destroyed window, so the button is looked up again. As the
  // only tab stop left, it is its own successor.
  button = Control(Id::IdBtnAtualizar);
  EXPECT_EQ(GetNextDlgTabItem(Main(), button, FALSE), button);
}

TEST_F(Win32WindowTest, AltAPressesTheButton) {
  Open(Edition::Local);
  std::atomic<int> runs{0};
  window_->SetRunAction([&runs] { ++runs; });
  SetFocus(Control(Id::IdBtnAtualizar));
  // Built by hand and given straight to IsDialogMessageW, without passing through the queue. Bit
  // 29 of lParam says that Alt is down, and 'a' matches the letter marked in "&Atualizar".
  MSG key = {GetFocus(), WM_SYSCHAR, 'a', 0x20000000, 0, {}};  // Alt held
  EXPECT_TRUE(IsDialogMessageW(Main(), &key));
  EXPECT_TRUE(PumpUntil(Main(), [&] { return runs == 1 && !window_->Running(); }));
}

TEST_F(Win32WindowTest, WindowAnswersDuringARunAndShowsItsBoxes) {
  Open(Edition::Local);
  // Holds the run at a known point until the checks below are done. It is a manual-reset event,
  // unset at first; the run's wait has its own 10-second limit, so a failed test cannot leave the
  // worker blocked for good.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> runs{0};
  // A path in the ANSI code page inside a text of the program's own (UTF-8).
  const std::string ansiPath = WideToAnsi(L"C:\\Atualiza\u00e7\u00e3o\\file.zip");
  window_->SetRunAction([&] {
    ++runs;
    WaitForSingleObject(release, 10000);
    window_->MessageBox("Erro ao descompactar arquivo de " + ansiPath + ": File not found A aplicação será finalizada.",
                        "Erro", BoxIcon::Error);
    window_->Terminate();
  });
  HWND button = Control(Id::IdBtnAtualizar);
  SendMessageW(button, BM_CLICK, 0, 0);
  // SendMessageW returns only after the click has been handled, so the run must already count as
  // started here, before any message is pumped.
  ASSERT_TRUE(window_->Running());
  EXPECT_FALSE(IsWindowEnabled(button));
  // Another thread finds the window answering while the run works.
  std::atomic<bool> answered{false};
  // A message sent from another thread is delivered only when the window's thread looks for
  // messages, which the pump below does. The pump's 3 seconds outlast the 2 seconds allowed for
  // the answer, so the join does not wait on an unanswered send.
  std::thread prober([&] {
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
  });
  EXPECT_TRUE(PumpUntil(
      Main(), [&] { return answered.load(); }, 3000));
  prober.join();
  SendMessageW(button, BM_CLICK, 0, 0);  // disabled: no second run
  SendMessageW(Main(), WM_CLOSE, 0, 0);  // the run is never cut short
  EXPECT_TRUE(IsWindow(Main()));
  EXPECT_EQ(runs, 1);

  SeenBox seen;
  // Must be started before the run is released: once the box is up, this thread is busy showing it
  // and cannot get to a later line.
  ReadNextBox(seen);
  SetEvent(release);
  EXPECT_TRUE(PumpUntil(Main(), [&] { return !IsWindow(Main()); }));  // the program ends
  reader_.join();
  CloseHandle(release);
  EXPECT_EQ(seen.caption, L"Erro");
  EXPECT_EQ(seen.text,
            L"Erro ao descompactar arquivo de C:\\Atualiza\u00e7\u00e3o\\file.zip: File not found "
            L"A aplica\u00e7\u00e3o ser\u00e1 finalizada.");
  // With a null instance LoadIconW returns the shared system icon, so equal handles mean the same
  // icon.
  EXPECT_EQ(seen.icon, LoadIconW(nullptr, MAKEINTRESOURCEW(32513)));  // IDI_ERROR
  EXPECT_TRUE(window_->TerminateRequested());
}

TEST_F(Win32WindowTest, FieldsReachTheRunAndAWarningKeepsTheWindowOpen) {
  Open(Edition::Estado);
  SendMessageW(Control(Id::IdCmbUF), CB_SETCURSEL, 25, 0);
  SetWindowTextW(Control(Id::IdEdtIPServidor), L"10.0.0.5");
  // Neither a list position nor CB_ERR (-1), so a run that never stored the index cannot pass for
  // one that did.
  int index = -2;
  std::string state, server;
  // Runs on the worker thread and writes to the test's locals, which are read only after Running()
  // has turned false.
  window_->SetRunAction([&] {
    index = window_->StateIndex();
    state = window_->StateText();
    server = window_->ServerText();
    window_->MessageBox("Por favor, informe o IP ou nome do servidor do PostgreSQL.", "Atenção", BoxIcon::Warning);
    window_->FocusServer();
  });
  SeenBox seen;
  ReadNextBox(seen);
  SendMessageW(Control(Id::IdBtnAtualizar), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil(Main(), [&] { return !window_->Running(); }));
  reader_.join();
  EXPECT_EQ(index, 25);
  EXPECT_EQ(state, "SP - 11");
  EXPECT_EQ(server, "10.0.0.5");
  EXPECT_EQ(seen.caption, Wide("Atenção"));
  EXPECT_EQ(seen.icon, LoadIconW(nullptr, MAKEINTRESOURCEW(32515)));  // IDI_WARNING
  EXPECT_TRUE(IsWindow(Main()));
  EXPECT_TRUE(IsWindowEnabled(Control(Id::IdBtnAtualizar)));
  // GetFocus sees only the calling thread's focus, so this shows that the worker's request was
  // carried out by the window's thread.
  EXPECT_EQ(GetFocus(), Control(Id::IdEdtIPServidor));
}

TEST_F(Win32WindowTest, AnErrorNoStepHandledIsShownAndTheWindowStaysOpen) {
  Open(Edition::Local);
  // The exception leaves the action on the worker thread. It is expected in a box with the name
  // given to the constructor as caption and the message closed with a full stop.
  window_->SetRunAction([] { throw std::runtime_error("Invalid data type for PathWWWRoot"); });
  SeenBox seen;
  ReadNextBox(seen);
  SendMessageW(Control(Id::IdBtnAtualizar), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil(Main(), [&] { return !window_->Running(); }));  // after its box
  reader_.join();
  EXPECT_EQ(seen.caption, L"atualizarOrvade");
  EXPECT_EQ(seen.text, L"Invalid data type for PathWWWRoot.");
  EXPECT_TRUE(IsWindow(Main()));
  EXPECT_TRUE(IsWindowEnabled(Control(Id::IdBtnAtualizar)));
}

TEST(WideTextTest, OwnTextsAreUtf8AndOtherBytesAnsi) {
  // Western ANSI code page (1252) under the test's Wine locale.
  ASSERT_EQ(GetACP(), 1252u);
  // Valid UTF-8 sequences are read as such and any other byte as ANSI, within one text. In
  // "S\xedtios" the byte 0xED would need a continuation byte but 't' follows, so it becomes
  // U+00ED, while the later "ção" is read as UTF-8.
  struct Case {
    std::string text;
    std::wstring expected;
  } cases[] = {
      {"Atenção", L"Aten\u00e7\u00e3o"},
      {"C:\\Atualiza\xe7\xe3o", L"C:\\Atualiza\u00e7\u00e3o"},
      {"de C:\\S\xedtios\\a.zip para C:\\x: A aplicação será finalizada.",
       L"de C:\\S\u00edtios\\a.zip para C:\\x: A aplica\u00e7\u00e3o ser\u00e1 finalizada."},
      {"\xc3", L"\u00c3"},                      // a lone lead byte is ANSI
      {"\xe2\x82\xac \x80", L"\u20ac \u20ac"},  // the euro sign both ways
      {"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(MixedTextToWide(c.text), c.expected) << c.text;
}

}  // namespace
