// The real updater windows, atualizarOrvade.exe and atualizarOrvadeEstado.exe,
// started as programs and read and driven from outside through the Win32 API
// only (FindWindowW, EnumChildWindows, GetWindowTextW, GetWindowRect,
// BM_CLICK), as a person or an accessibility tool would. Run by
// updater-runs.sh, which prepares the program folder, the registry, the
// installation and the database, and checks the database afterwards.
//
// Environment: ORVADE_WIN_PROGRAM_DIR (the folder holding both programs, as
// Windows names it), ORVADE_WIN_PG_HOST (the state server), and
// ORVADE_WIN_LOCAL_BOX (the local edition's expected box text, UTF-8).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "updater/StateList.h"
#include "tests/windows/MessageBoxReader.h"

namespace {

// Environment values as Windows holds them (UTF-16).
std::wstring Env(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? value : L"";
}

struct Control {
  HWND handle;
  std::wstring className;
  std::wstring text;
  RECT rect;  // in the main window's client coordinates
  bool visible;
};

struct EnumContext {
  HWND main;
  std::map<int, Control> controls;
};

BOOL CALLBACK VisitChild(HWND child, LPARAM context) {
  auto* found = reinterpret_cast<EnumContext*>(context);
  if (GetParent(child) != found->main) return TRUE;  // a combo box's own parts
  Control control{child, {}, TextOf(child), {}, IsWindowVisible(child) != FALSE};
  wchar_t className[64] = {};
  GetClassNameW(child, className, 64);
  control.className = className;
  GetWindowRect(child, &control.rect);
  MapWindowPoints(HWND_DESKTOP, found->main, reinterpret_cast<POINT*>(&control.rect), 2);
  found->controls[GetDlgCtrlID(child)] = control;
  return TRUE;
}

// A running updater window.
class UpdaterProcess {
public:
  UpdaterProcess(const std::string& program, const std::wstring& title) {
    std::wstring line = L'"' + Env(L"ORVADE_WIN_PROGRAM_DIR") + L'\\' + Wide(program) + L'"';
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // Started from another folder: the program must find its package and
    // settings beside itself.
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, L"C:\\", &startup,
                              &process_) != FALSE;
    // The first window of a fresh Wine prefix can take many seconds.
    for (int i = 0; started_ && i < 3000 && !window_; ++i) {
      HWND candidate = FindWindowW(L"TfrmPrincipal", title.c_str());
      DWORD owner = 0;
      if (candidate) GetWindowThreadProcessId(candidate, &owner);
      if (candidate && owner == process_.dwProcessId && IsWindowVisible(candidate))
        window_ = candidate;
      else
        Sleep(20);
    }
  }
  ~UpdaterProcess() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  HWND Window() const { return window_; }
  DWORD Id() const { return process_.dwProcessId; }
  // The exit code, or -1 when the program has not ended in time.
  long WaitForExit(unsigned timeoutMs) {
    if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }
  std::map<int, Control> Controls() const {
    EnumContext context{window_, {}};
    EnumChildWindows(window_, VisitChild, reinterpret_cast<LPARAM>(&context));
    return context.controls;
  }

private:
  bool started_ = false;
  PROCESS_INFORMATION process_ = {};
  HWND window_ = nullptr;
};

bool WaitUntilEnabled(HWND control, unsigned timeoutMs) {
  for (unsigned waited = 0; !IsWindowEnabled(control); waited += 20) {
    if (waited >= timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

struct Expected {
  int id;
  const wchar_t* className;
  std::string text;
  RECT rect;  // left, top, right, bottom in client coordinates
};

const std::string Notice =
    "Ao realizar esta atualização, certifique-se que não haja acessos ao sistema ORVADE. \r\n\r\n"
    "Pressione o botão abaixo para iniciar a atualização.";

// Controls in a group box are placed at the box's position plus their own.
std::vector<Expected> Designed(bool state) {
  std::vector<Expected> designed = {
      {101, L"Button", " Aviso: ", {16, 16, 16 + 281, 16 + 81}},
      {102, L"Static", Notice, {24, 32, 24 + 260, 32 + 52}},
      {103, L"Button", "&Atualizar", state ? RECT{112, 248, 187, 273} : RECT{112, 114, 187, 139}},
  };
  if (state) {
    designed.push_back({104, L"Button", " Informe os dados abaixo: ", {16, 112, 16 + 281, 112 + 129}});
    designed.push_back({105, L"Static", "UF:", {28, 136, 28 + 17, 136 + 13}});
    designed.push_back({106, L"Static", "IP ou nome do servidor do PostgreSQL:", {28, 180, 28 + 187, 180 + 13}});
    designed.push_back({107, L"ComboBox", "", {28, 152, 28 + 69, 152 + 21}});
    designed.push_back({108, L"Edit", "", {28, 196, 28 + 209, 196 + 21}});
  }
  return designed;
}

void ExpectDesignedWindow(UpdaterProcess& updater, bool state) {
  RECT client;
  ASSERT_TRUE(GetClientRect(updater.Window(), &client));
  EXPECT_EQ(client.right, 309);
  EXPECT_EQ(client.bottom, state ? 281 : 156);
  const std::map<int, Control> controls = updater.Controls();
  for (const Expected& expected : Designed(state)) {
    SCOPED_TRACE(expected.id);
    auto found = controls.find(expected.id);
    ASSERT_NE(found, controls.end());
    const Control& control = found->second;
    EXPECT_EQ(_wcsicmp(control.className.c_str(), expected.className), 0);
    EXPECT_EQ(control.text, Wide(expected.text));
    EXPECT_TRUE(control.visible);
    EXPECT_EQ(control.rect.left, expected.rect.left);
    EXPECT_EQ(control.rect.top, expected.rect.top);
    EXPECT_EQ(control.rect.right, expected.rect.right);
    EXPECT_EQ(control.rect.bottom, expected.rect.bottom);
  }
  if (!state) {
    // The state fields exist but stay hidden.
    for (int hidden = 104; hidden <= 108; ++hidden) EXPECT_FALSE(controls.at(hidden).visible) << hidden;
  }
}

TEST(UpdaterWindowTest, StateEditionWindowRunsTheUpdateWithTheButton) {
  UpdaterProcess updater("atualizarOrvadeEstado.exe", Wide("Atualização ORVADE - [ESTADO]"));
  ASSERT_NE(updater.Window(), nullptr) << "no window titled \"Atualização ORVADE - [ESTADO]\"";
  ExpectDesignedWindow(updater, true);
  const auto controls = updater.Controls();
  HWND list = controls.at(107).handle, server = controls.at(108).handle, button = controls.at(103).handle;
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), StateCount);
  for (int i = 0; i < StateCount; ++i) {
    wchar_t item[16] = {};
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), Wide(States[i]));
  }
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(server, EM_GETLIMITTEXT, 0, 0), 15);

  // No state chosen: the warning, and the window stays.
  SendMessageW(button, BM_CLICK, 0, 0);
  SeenBox box;
  ASSERT_TRUE(WaitForMessageBox(updater.Id(), box, 30000));
  EXPECT_EQ(box.caption, Wide("Atenção"));
  EXPECT_EQ(box.text, Wide("Por favor, informe a UF de instalação."));
  PressOk(box);
  EXPECT_EQ(updater.WaitForExit(500), -1);
  // The button comes back once the window's thread has seen the run end; a
  // click before that is ignored, as it would be for a person.
  ASSERT_TRUE(WaitUntilEnabled(button, 30000)) << "the button stays disabled after the warning";

  // "SP - 11" and the server, then the whole update.
  SendMessageW(list, CB_SETCURSEL, 25, 0);
  const std::wstring host = Env(L"ORVADE_WIN_PG_HOST");
  SendMessageW(server, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(host.c_str()));
  SendMessageW(button, BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitForMessageBox(updater.Id(), box, 120000));
  EXPECT_EQ(box.caption, Wide("Fim da atualização"));
  EXPECT_EQ(box.text, Wide("Atualização finalizada."));
  PressOk(box);
  EXPECT_EQ(updater.WaitForExit(30000), 0);
}

TEST(UpdaterWindowTest, LocalEditionWindowReachesTheDatabaseGate) {
  UpdaterProcess updater("atualizarOrvade.exe", Wide("Atualização ORVADE - [LOCAL]"));
  ASSERT_NE(updater.Window(), nullptr) << "no window titled \"Atualização ORVADE - [LOCAL]\"";
  ExpectDesignedWindow(updater, false);
  SendMessageW(updater.Controls().at(103).handle, BM_CLICK, 0, 0);
  SeenBox box;
  ASSERT_TRUE(WaitForMessageBox(updater.Id(), box, 60000));
  EXPECT_EQ(box.caption, L"Erro");
  EXPECT_EQ(box.text, Env(L"ORVADE_WIN_LOCAL_BOX"));
  PressOk(box);
  EXPECT_EQ(updater.WaitForExit(30000), 0);
}

}  // namespace
