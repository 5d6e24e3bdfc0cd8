#include "updater/UpdateRecovery.h"

#include <exception>

#include "updater/InstallationDiscovery.h"
#include "updater/Messages.h"
#include "transaction/UpdateTransaction.h"

bool RecoverInterruptedUpdate(RunHost& host) {
  InstallationDiscovery discovery;
  try {
    discovery.getDirIIS();
  } catch (const std::exception&) {
    // The run reports an unreadable registry itself; the fallback place is
    // still looked at.
  }
  bool allRestored = true;
  for (const RecoveryReport& report : RecoverInterruptedUpdates(WorkFoldersFor(discovery.dirIIS))) {
    // The update had completed, or had not begun to change anything: only its
    // leftovers were removed.
    if (report.committed || report.untouched) continue;
    if (report.restored) {
      host.MessageBox(msg::AtualizacaoDesfeita(report.installation, report.restoredFiles, report.removedFiles),
                      msg::CaptionRecuperacao, BoxIcon::Information);
    } else {
      host.MessageBox(msg::AtualizacaoNaoDesfeita(report.installation, report.problem, report.backup), msg::CaptionErro,
                      BoxIcon::Error);
      allRestored = false;
    }
  }
  return allRestored;
}
