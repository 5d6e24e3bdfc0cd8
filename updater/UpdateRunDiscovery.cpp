// The web server box of installation discovery.
#include "updater/Messages.h"
#include "updater/UpdateRun.h"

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
