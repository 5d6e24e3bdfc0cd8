// Finds the system message boxes that a program shows, reads them through
// the Win32 API (caption, text, icon control) and presses their OK button,
// as a person would. Works on this process's boxes and on other processes'.
#pragma once

#include <windows.h>

#include <string>

struct SeenBox {
  HWND handle = nullptr;
  std::wstring caption;
  std::wstring text;
  // The icon shown (STM_GETICON of the box's icon control); only meaningful
  // for a box of this process.
  HICON icon = nullptr;
};

// The first visible message box (dialog class "#32770") owned by a thread of
// process `processId`, or any process for 0; false when there is none.
bool FindMessageBox(DWORD processId, SeenBox& box);

// Waits up to `timeoutMs` for a box with its text; false on time-out.
bool WaitForMessageBox(DWORD processId, SeenBox& box, unsigned timeoutMs);

// Presses OK (the box closes).
void PressOk(const SeenBox& box);

// The text of any window (another process's included).
std::wstring TextOf(HWND window);

// UTF-8 to UTF-16 for expected texts written in the test source.
std::wstring Wide(const std::string& utf8);
