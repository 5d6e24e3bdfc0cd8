/*
 * Trims client messages, compares column names and maps the Windows code page to an encoding name.
 */
#include "database/ClientText.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::string ClientText(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? std::string("Unknown database client error") : text;
}

bool SameName(const char* columnName, const std::string& wanted) {
  // Bytes outside A to Z stay as they are, whatever the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t i = 0;
  for (; columnName[i] != '\0'; ++i)
    if (i >= wanted.size() || lower(columnName[i]) != lower(wanted[i])) return false;
  // A name that is only the beginning of wanted fails here: "ID" against "id_no" ends the loop at
  // 2, not 5.
  return i == wanted.size();
}

const char* PostgresEncodingName() {
#ifdef _WIN32
  // The system's ANSI code page decides, so the result can differ between computers.
  switch (GetACP()) {
    case 866: return "WIN866";
    case 874: return "WIN874";
    case 1250: return "WIN1250";
    case 1251: return "WIN1251";
    case 1252: return "WIN1252";
    case 1253: return "WIN1253";
    case 1254: return "WIN1254";
    case 1255: return "WIN1255";
    case 1256: return "WIN1256";
    case 1257: return "WIN1257";
    case 1258: return "WIN1258";
    case 65001: return "UTF8";
    default: return nullptr;
  }
#else
  return "UTF8";
#endif
}
