/*
 * Fills the settings with the passwords one edition needs, taken from the "senhas" section of the
 * file in the given folder. It stops at the first obstacle, be it a missing file, an unreadable
 * one or an absent key, and puts the message in problem.
 */
#include "updater/Settings.h"

#include <utility>
#include <vector>

#include "updater/Edition.h"
#include "updater/Folders.h"
#include "updater/Messages.h"
#include "updater/ProfileFile.h"
#include "platform/FileSystem.h"

bool LoadSettings(const std::string& folder, Edition edition, UpdateSettings& settings, std::string& problem) {
  const std::string path = folder + std::string(1, PathSeparator) + SettingsFileName;
  if (!FileExists(path)) {
    problem = msg::ConfiguracaoAusente(path);
    return false;
  }
  ProfileValues values;
  if (!ReadProfileSection(path, "senhas", values)) {
    problem = msg::ConfiguracaoIlegivel(path);
    return false;
  }
  // Each edition needs the package password and its own database passwords.
  std::vector<std::pair<const char*, std::string*>> wanted = {{"senhaPacote", &settings.senhaPacote}};
  if (edition == Edition::Local) {
    wanted.emplace_back("senhaBancoLocal", &settings.senhaBancoLocal);
  } else {
    wanted.emplace_back("senhaBancoEstado", &settings.senhaBancoEstado);
    wanted.emplace_back("senhaBancoEstadoAlternativa", &settings.senhaBancoEstadoAlternativa);
  }
  for (auto& [key, target] : wanted) {
    auto found = values.find(key);
    // Only an absent key fails; "senhaPacote=" passes as an empty password. Targets filled before
    // the failing key keep their new values.
    if (found == values.end()) {
      problem = msg::ChaveAusente(path, key);
      return false;
    }
    *target = found->second;
  }
  return true;
}
