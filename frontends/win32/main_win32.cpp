// The updater window program on Windows. The edition is fixed when the
// program is built (ORVADE_TIPO_INSTALACAO); it takes no arguments and always
// exits with 0.
#include <windows.h>
#include <commctrl.h>

#include "updater/UpdateRecovery.h"
#include "updater/UpdateRun.h"
#include "frontends/win32/Win32Window.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
// Made by the configure step: the publisher's key of this build, if any.
#include "orvade_publisher_key.h"

namespace {

// The program's name without folder and extension, as the class library
// names the application.
std::string ApplicationName() {
  std::string name = ProgramFileName();
  const size_t separator = name.find_last_of("\\/");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  // The manifest asks for version 6 of the common controls (themed
  // controls); they must be initialised before the first window.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  Win32Window frmPrincipal(instance, ORVADE_TIPO_INSTALACAO, ApplicationName());
  // The package and the settings lie beside the program, never in the
  // current folder.
  UpdateRun run(frmPrincipal, ProgramFolder());
  run.tipoInstalacao = ORVADE_TIPO_INSTALACAO;
  run.publisherKey = CompiledPublisherKey();
  frmPrincipal.SetRunAction([&run] { run.btnAtualizarClick(); });
  frmPrincipal.InstallEngineQuestions();
  frmPrincipal.Show(showCommand);
  // An update that a killed process left half done is undone before anything else.
  if (RecoverInterruptedUpdate(frmPrincipal, ProgramFolder())) frmPrincipal.RunMessageLoop();
  InstallMessageBoxHandler({});
  return 0;
}
