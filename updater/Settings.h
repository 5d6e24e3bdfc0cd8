// The passwords a built updater needs, read from "atualizarOrvade.ini" beside
// the program (section [senhas]). The program only reads the file; the values
// never appear in a message, on a terminal or in a log. How values are written
// (quotes, comments, ';' '#' '=' inside a password): app/ProfileFile.h.
#pragma once

#include <string>

#include "updater/Edition.h"

inline constexpr const char* SettingsFileName = "atualizarOrvade.ini";

struct UpdateSettings {
  std::string senhaPacote;
  std::string senhaBancoLocal;
  std::string senhaBancoEstado;
  std::string senhaBancoEstadoAlternativa;
};

// Reads the settings that `edition` needs from `folder`/atualizarOrvade.ini.
// On failure returns false and puts the text of the error box in `problem`
// (the file or key that is missing, never a value).
bool LoadSettings(const std::string& folder, Edition edition, UpdateSettings& settings, std::string& problem);
