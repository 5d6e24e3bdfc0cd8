#include "platform/CodePage.h"

// Each system implements OemToAnsi; this gives it the name that no system
// header redefines.
std::string OemTextToAnsi(const std::string& text, const char* oemCodePage) { return OemToAnsi(text, oemCodePage); }
