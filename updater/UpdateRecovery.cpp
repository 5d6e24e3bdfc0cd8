#include "updater/UpdateRecovery.h"

#include <exception>

#include "updater/InstallationDiscovery.h"
#include "updater/Messages.h"
#include "updater/PatchMark.h"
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
  // An update stopped while its patch level was written goes the way its
  // database says.
  const PatchMarkReader readMark = [&programFolder](const std::string& note, std::string& problem) {
    return ReadPatchMark(programFolder, note, problem);
  };
  for (const RecoveryReport& report : RecoverInterruptedUpdates(WorkFoldersFor(discovery.dirIIS), readMark)) {
    // The update had completed, or had not begun to change anything: only its
    // leftovers were removed.
    if (report.committed || report.untouched) {
      log.Add(msg::LogSobrasRemovidas(report.installation));
      continue;
    }
    if (report.finished) {
      box(msg::AtualizacaoConcluida(report.installation), msg::CaptionRecuperacao, BoxIcon::Information);
    } else if (report.markUnknown) {
      box(msg::AtualizacaoPendente(report.installation, report.problem, report.journal), msg::CaptionErro,
          BoxIcon::Error);
      allRestored = false;
    } else if (report.restored) {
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
