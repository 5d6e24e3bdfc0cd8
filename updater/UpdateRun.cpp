/*
 * Carries out one press of the update button in a fixed order: settings, discovery, database gate,
 * extraction, patch mark, commit. The first step that fails ends the run. Steps return false after
 * showing their own box through BoxAndEnd, so Run only turns that false into Failed. The swapped
 * installation sits in transaction_ from the extraction until it is committed or undone, and
 * restoreRecord_ carries what a failure put back to the log.
 */
#include "updater/UpdateRun.h"

#include "updater/Edition.h"
#include "updater/Folders.h"
#include "updater/Messages.h"
#include "transaction/UpdateTransaction.h"
#include "unzipper/AbUnzper.h"

// log_ is built from the member programFolder_, not from the parameter, which has been moved from
// by then. This relies on programFolder_ being declared before log_ in the class.
UpdateRun::UpdateRun(RunHost& host, std::string programFolder)
    : tipoInstalacao(Edition::Local),
      AbUnZipper(std::make_unique<TAbUnZipper>()),
      host_(host),
      programFolder_(std::move(programFolder)),
      log_(programFolder_) {
  AbUnZipper->SetExtractOptions(eoCreateDirs | eoRestorePath);
}

// Defaulted here because the unique_ptr members need the complete types, which the header only
// declares.
UpdateRun::~UpdateRun() = default;

void UpdateRun::BoxAndEnd(const std::string& text, const std::string& caption, BoxIcon icon) {
  // On record before the box: a run ended while the box is shown is complete.
  log_.Add(msg::LogResultado(caption, text));
  // restoreRecord_ must be set before the call. Callers that put UndoInstallation() in the text
  // argument meet this, since arguments are evaluated first.
  if (text != msg::Finalizada) log_.Add(restoreRecord_.empty() ? msg::LogNadaAlterado : restoreRecord_);
  host_.MessageBox(text, caption, icon);
  host_.Terminate();
}

bool UpdateRun::LoadSettingsOrEnd() {
  std::string problem;
  if (LoadSettings(programFolder_, tipoInstalacao, settings_, problem)) return true;
  BoxAndEnd(problem, msg::CaptionErro, BoxIcon::Error);
  return false;
}

// Without a transaction the result is empty, so a caller can append it to its error text in every
// case.
std::string UpdateRun::UndoInstallation() {
  if (!transaction_) return {};
  const int replaced = transaction_->Replaced(), added = transaction_->Added();
  const bool restored = transaction_->RollBack();
  restoreRecord_ = restored ? msg::LogRestaurada(replaced, added)
                            : msg::LogNaoRestaurada(transaction_->RestoreProblem(), transaction_->Places().backup);
  const std::string note =
      restored ? std::string(msg::InstalacaoNaoAlterada)
               : msg::InstalacaoNaoRestaurada(transaction_->RestoreProblem(), transaction_->Places().backup);
  // Only now, as the lines above still read the problem and the backup place from the transaction.
  transaction_.reset();
  return note;
}

void UpdateRun::CommitInstallation() {
  if (!transaction_) return;
  transaction_->Commit();
  filesReplaced_ = transaction_->Replaced();
  filesAdded_ = transaction_->Added();
  transaction_.reset();
  log_.Add(msg::ArquivosContados(filesReplaced_, filesAdded_));
}

RunOutcome UpdateRun::btnAtualizarClick() {
  log_.Add(msg::LogInicio(EditionCaption(tipoInstalacao), programFolder_));
  // The same object serves a second press after WaitingForInput, so each run starts with no
  // restore record.
  restoreRecord_.clear();
  RunOutcome outcome;
  try {
    outcome = Run();
  } catch (const std::exception& e) {
    log_.Add(msg::LogErroInesperado(e.what()));
    throw;
  }
  if (outcome == RunOutcome::WaitingForInput) log_.Add(msg::LogAguardandoDados);
  return outcome;
}

RunOutcome UpdateRun::Run() {
  // Without its passwords the run cannot go anywhere; stop before touching
  // anything.
  if (!LoadSettingsOrEnd()) return RunOutcome::Failed;

  discovery.achouOrvadeLocal = false;
  discovery.achouOrvadeEstado = false;
  if (!Procura_Instalacao_IIS()) return RunOutcome::Failed;
  discovery.Procura_Instalacao_Orvadelocal();
  discovery.Procura_Instalacao_Orvadeestado();

  // The package always comes from the program's own folder, never the current one.
  const std::string package = programFolder_ + std::string(1, PathSeparator) + "file.zip";

  std::string target;
  if (tipoInstalacao == Edition::Local) {
    if (!discovery.achouOrvadeLocal) {
      BoxAndEnd(msg::OrvadeNaoEncontrado, msg::CaptionAtencao, BoxIcon::Error);
      return RunOutcome::Failed;
    }
    target = discovery.dirOrvadeLocal;
  } else {
    if (host_.StateIndex() < 0) {
      // Shown directly, not through BoxAndEnd, because the program must stay open for the user's
      // input.
      host_.MessageBox(msg::InformeUF, msg::CaptionAtencao, BoxIcon::Warning);
      host_.FocusState();
      return RunOutcome::WaitingForInput;
    }
    if (host_.ServerText().empty()) {
      host_.MessageBox(msg::InformeServidor, msg::CaptionAtencao, BoxIcon::Warning);
      host_.FocusServer();
      return RunOutcome::WaitingForInput;
    }
    if (!discovery.achouOrvadeEstado) {
      BoxAndEnd(msg::OrvadeNaoEncontrado, msg::CaptionAtencao, BoxIcon::Error);
      return RunOutcome::Failed;
    }
    target = discovery.dirOrvadeEstado;
  }

  log_.Add(msg::LogPastaInstalacao(target));
  // The gate comes before the extraction, so a wrong version ends the run with the installed files
  // untouched.
  if (!isVersaoAtual()) return RunOutcome::Failed;
  if (!Descompacta_Arquivo(package, target, settings_.senhaPacote)) return RunOutcome::Failed;
  ReportSwapStep();
  if (!atualizarVersao()) return RunOutcome::Failed;
  // The patch level is written: the new files stay.
  CommitInstallation();
  BoxAndEnd(msg::Finalizada, msg::CaptionFim, BoxIcon::Information);
  return RunOutcome::Finished;
}
