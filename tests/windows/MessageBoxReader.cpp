#include "tests/windows/MessageBoxReader.h"

#include <vector>

namespace {

struct Search {
  DWORD processId;
  HWND found = nullptr;
};

BOOL CALLBACK VisitTopLevel(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (search->processId != 0 && owner != search->processId) return TRUE;
  search->found = window;
  return FALSE;
}

// The message box's text is the static control with identifier 0xFFFF; its
// icon the static control with SS_ICON.
BOOL CALLBACK VisitControl(HWND control, LPARAM context) {
  auto* box = reinterpret_cast<SeenBox*>(context);
  wchar_t className[32] = {};
  GetClassNameW(control, className, 32);
  if (_wcsicmp(className, L"Static") != 0) return TRUE;
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  if ((style & SS_TYPEMASK) == SS_ICON) {
    box->icon = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0));
  } else if (GetDlgCtrlID(control) == 0xFFFF) {
    box->text = TextOf(control);
  }
  return TRUE;
}

}  // namespace

std::wstring TextOf(HWND window) {
  // WM_GETTEXT is carried across processes by the system.
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
  const LRESULT copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  return std::wstring(text.data(), static_cast<size_t>(copied));
}

std::wstring Wide(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

bool FindMessageBox(DWORD processId, SeenBox& box) {
  Search search{processId};
  EnumWindows(VisitTopLevel, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  box = SeenBox{};
  box.handle = search.found;
  box.caption = TextOf(search.found);
  EnumChildWindows(search.found, VisitControl, reinterpret_cast<LPARAM>(&box));
  return true;
}

bool WaitForMessageBox(DWORD processId, SeenBox& box, unsigned timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  do {
    // A box is read once its text is in place: the system fills it in while
    // the box is being made.
    if (FindMessageBox(processId, box) && !box.text.empty()) return true;
    Sleep(20);
  } while (GetTickCount64() < end);
  return false;
}

void PressOk(const SeenBox& box) {
  PostMessageW(box.handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // Wait until it has gone, so that the next search does not find it again.
  for (int i = 0; i < 250 && IsWindow(box.handle) && IsWindowVisible(box.handle); ++i) Sleep(20);
}
