// Installation discovery: the web server root from the registry, then the
// installations under it, recognised by their marker files.
#include <memory>

#include "app/Folders.h"
#include "platform/FileSystem.h"
#include "app/Messages.h"
#include "app/UpdateRun.h"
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

void UpdateRun::getDirIIS() {
  dirIIS.clear();
  // The registry object closes its key on every way out, errors included.
  auto registry = std::make_unique<TRegistry>();
  registry->SetRootKey(TRegistryRootKey::LocalMachine);
  if (registry->OpenKey("\\Software\\Microsoft\\INetStp", false)) dirIIS = registry->ReadString("PathWWWRoot");
  // IIS stores its default root unexpanded; only this exact text is expanded.
  if (dirIIS == "%SystemDrive%\\inetpub\\wwwroot") dirIIS = GetSystemDrive() + Under({"inetpub", "wwwroot"});
}

bool UpdateRun::Procura_Instalacao_IIS() {
  getDirIIS();
  if (!dirIIS.empty()) {
    achouIIS = true;
    return true;
  }
  achouIIS = false;
  BoxAndEnd(msg::IISNaoEncontrado, msg::CaptionIIS, BoxIcon::Information);
  return false;
}

void UpdateRun::Procura_Instalacao_Orvadelocal() {
  if (FileExists(dirIIS + Under({"orvade_local", "orvadelocal.dat"})) ||
      FileExists(dirIIS + Under({"orvade_local", "banco", "orvadelocal.dat"}))) {
    achouOrvadeLocal = true;
    dirOrvadeLocal = dirIIS + Under({"orvade_local"});
  } else {
    achouOrvadeLocal = false;
  }
}

void UpdateRun::Procura_Instalacao_Orvadeestado() {
  if (FileExists(dirIIS + Under({"orvade_estado", "cad_dn.asp"}))) {
    achouOrvadeEstado = true;
    dirOrvadeEstado = dirIIS + Under({"orvade_estado"});
  } else {
    achouOrvadeEstado = false;
  }
}
