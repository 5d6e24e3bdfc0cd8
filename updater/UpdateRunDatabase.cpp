// The database gate (version 3.2 at patch 3200 or 3201) and the patch mark.
#include <algorithm>

#include "updater/Edition.h"
#include "updater/Messages.h"
#include "updater/PatchMark.h"
#include "updater/UpdateRun.h"
#include "transaction/UpdateTransaction.h"

namespace {

// The local database is a Firebird file reached through the server on this
// machine; Firebird wants forward slashes in the path.
std::string LocalDatabasePath(std::string dirIIS) {
  std::replace(dirIIS.begin(), dirIIS.end(), '\\', '/');
  return dirIIS + "/orvade_local/banco/orvadelocal.dat";
}

// "SP - 11" -> "pop11": the two digits after the dash.
std::string StateDatabaseName(const std::string& item) {
  return "pop" + (item.size() > 5 ? item.substr(5, 2) : std::string());
}

constexpr const char* LoopbackHost = "localhost";

}  // namespace

bool UpdateRun::setConnection(const std::string& database, const std::string& host) {
  const bool local = tipoInstalacao == Edition::Local;
  const std::string hostName = local ? LoopbackHost : host;
  patchMarkNote_ = PatchMarkNote(tipoInstalacao, database, hostName);
  try {
    ConnectDatabase(ZConnection, tipoInstalacao, database, hostName, settings_);
    return true;
  } catch (const std::exception& e) {
    BoxAndEnd(msg::SemConexao + std::string(e.what()), msg::CaptionErro, BoxIcon::Error);
    return false;
  }
}

bool UpdateRun::isVersaoAtual() {
  if (tipoInstalacao == Edition::Local) {
    if (!setConnection(LocalDatabasePath(discovery.dirIIS), std::string())) return false;
  } else {
    if (!setConnection(StateDatabaseName(host_.StateText()), host_.ServerText())) return false;
  }
  ZQuery.Connection = &ZConnection;
  ZQuery.SQL.clear();
  ZQuery.SQL = SelectVersionStatement(tipoInstalacao);

  bool passed = false;
  try {
    ZQuery.Open();
    if (ZQuery.Eof()) {
      BoxAndEnd(msg::NaoConfigurado, msg::CaptionErro, BoxIcon::Error);
    } else {
      // Only the first row decides.
      const std::string version = ZQuery.FieldAsString("nu_versao");
      const std::string patch = ZQuery.FieldAsString("nu_versao_patch");
      log_.Add(msg::LogVersaoEncontrada(version, patch));
      if (version != "3.2") {
        BoxAndEnd(msg::VersaoDiferente(version), msg::CaptionErro, BoxIcon::Error);
      } else if (patch != "3200" && patch != "3201") {
        BoxAndEnd(msg::PatchDiferente(patch), msg::CaptionErro, BoxIcon::Error);
      } else {
        passed = true;
      }
    }
  } catch (const std::exception& e) {
    BoxAndEnd(msg::VersaoNaoLida + std::string(e.what()), msg::CaptionErro, BoxIcon::Error);
  }
  ZQuery.Close();
  return passed;
}

bool UpdateRun::atualizarVersao() {
  ZUpdate.Connection = &ZConnection;
  ZUpdate.SQL.clear();
  ZUpdate.SQL = PatchMarkStatement(tipoInstalacao);
  try {
    // Once this is on record, a start after a kill asks the database
    // whether the level was written before it undoes anything.
    if (transaction_) transaction_->RecordPatchMark(patchMarkNote_);
  } catch (const std::exception& e) {
    // The statement never ran. The files go back before the box, so that
    // the box tells the truth.
    BoxAndEnd(msg::PatchNaoGravado + std::string(e.what()) + UndoInstallation(), msg::CaptionErro, BoxIcon::Error);
    return false;
  }
  try {
    ZUpdate.ExecSQL();
    // Written and committed in the database, not yet in the journal.
    ReportSwapStep();
  } catch (const std::exception& e) {
    ZUpdate.Close();
    return PatchMarkAnsweredWithError(e.what());
  }
  ZUpdate.Close();
  return true;
}

bool UpdateRun::PatchMarkAnsweredWithError(const std::string& error) {
  // The error may have come after the server committed (a connection lost
  // before the reply): a fresh connection, as the next start's recovery
  // would make, asks the database which way to go.
  ZConnection.SetConnected(false);
  std::string problem;
  const PatchMarkState mark = ReadPatchMark(programFolder_, patchMarkNote_, problem);
  if (mark == PatchMarkState::Written) {
    log_.Add(msg::LogVersaoGravadaApesarDoErro(error));
    return true;
  }
  if (mark == PatchMarkState::Unknown && transaction_) {
    // Files, backup and journal stay as they are; the next start decides.
    const std::string journal = transaction_->Places().journal;
    transaction_->Leave();
    transaction_.reset();
    restoreRecord_ = msg::LogRecuperacaoPendente(journal);
    BoxAndEnd(msg::PatchNaoGravado + error + msg::VersaoNaoConsultada(problem, journal), msg::CaptionErro,
              BoxIcon::Error);
    return false;
  }
  BoxAndEnd(msg::PatchNaoGravado + error + UndoInstallation(), msg::CaptionErro, BoxIcon::Error);
  return false;
}
