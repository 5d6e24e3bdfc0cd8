// The web server box of installation discovery.
#include "updater/Messages.h"
#include "updater/UpdateRun.h"

bool UpdateRun::Procura_Instalacao_IIS() {
  discovery.getDirIIS();
  if (!discovery.dirIIS.empty()) {
    discovery.achouIIS = true;
    return true;
  }
  discovery.achouIIS = false;
  BoxAndEnd(msg::IISNaoEncontrado, msg::CaptionIIS, BoxIcon::Information);
  return false;
}
