#include "updater/UpdateRecovery.h"

#include <exception>

#include "updater/InstallationDiscovery.h"
#include "updater/Messages.h"
#include "updater/RunLog.h"
#include "transaction/UpdateTransaction.h"

bool RecoverInterruptedUpdate(RunHost& host, const std::string& programFolder) {
  const RunLog log(programFolder);
  // Every box also goes to the log.
  const auto box = [&](const std::string& text, const std::string& caption, BoxIcon icon) {
    log.Add(msg::LogRecuperacao(caption, text));
    host.MessageBox(text, caption, icon);
  };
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
    if (report.committed || report.untouched) {
      log.Add(msg::LogSobrasRemovidas(report.installation));
      continue;
    }
    if (report.restored) {
      box(msg::AtualizacaoDesfeita(report.installation, report.restoredFiles, report.removedFiles),
          msg::CaptionRecuperacao, BoxIcon::Information);
    } else {
      box(msg::AtualizacaoNaoDesfeita(report.installation, report.problem, report.backup), msg::CaptionErro,
          BoxIcon::Error);
      allRestored = false;
    }
  }
  return allRestored;
}
