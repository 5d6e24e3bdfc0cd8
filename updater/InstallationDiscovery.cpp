#include "updater/InstallationDiscovery.h"

#include <initializer_list>
#include <memory>

#include "updater/Folders.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/WindowsFolder.h"

namespace {

// Joins the folder names with the separator used on disk; the first piece
// gets a leading separator so that it can follow a folder as read.
std::string Under(std::initializer_list<const char*> names) {
  std::string path;
  for (const char* name : names) path += std::string(1, PathSeparator) + name;
  return path;
}

}  // namespace

void InstallationDiscovery::getDirIIS() {
  dirIIS.clear();
  // The registry object closes its key on every way out, errors included.
  auto registry = std::make_unique<TRegistry>();
  registry->SetRootKey(TRegistryRootKey::LocalMachine);
  if (registry->OpenKey("\\Software\\Microsoft\\INetStp", false)) dirIIS = registry->ReadString("PathWWWRoot");
  // IIS stores its default root unexpanded; only this exact text is expanded.
  if (dirIIS == "%SystemDrive%\\inetpub\\wwwroot") dirIIS = GetSystemDrive() + Under({"inetpub", "wwwroot"});
}

void InstallationDiscovery::Procura_Instalacao_Orvadelocal() {
  if (FileExists(dirIIS + Under({"orvade_local", "orvadelocal.dat"})) ||
      FileExists(dirIIS + Under({"orvade_local", "banco", "orvadelocal.dat"}))) {
    achouOrvadeLocal = true;
    dirOrvadeLocal = dirIIS + Under({"orvade_local"});
  } else {
    achouOrvadeLocal = false;
  }
}

void InstallationDiscovery::Procura_Instalacao_Orvadeestado() {
  if (FileExists(dirIIS + Under({"orvade_estado", "cad_dn.asp"}))) {
    achouOrvadeEstado = true;
    dirOrvadeEstado = dirIIS + Under({"orvade_estado"});
  } else {
    achouOrvadeEstado = false;
  }
}
