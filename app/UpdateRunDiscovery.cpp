// The web server box of installation discovery.
#include "app/Messages.h"
#include "app/UpdateRun.h"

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
