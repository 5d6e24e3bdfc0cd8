// The run state of installation discovery and the steps that fill it: the web
// server root from the registry, then the installations under it, recognised
// by their marker files. No window and no database here.
#pragma once

#include <string>

class InstallationDiscovery {
public:
  std::string dirIIS;
  std::string dirOrvadeLocal;
  std::string dirOrvadeEstado;
  bool achouIIS = false;
  bool achouOrvadeLocal = false;
  bool achouOrvadeEstado = false;

  // Fills dirIIS from the registry; never shows a box. A registry value of a
  // non-text type raises ERegistryException.
  void getDirIIS();
  void Procura_Instalacao_Orvadelocal();
  void Procura_Instalacao_Orvadeestado();
};
