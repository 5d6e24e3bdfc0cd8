// The update run: find the installation, check its database, extract the
// package into it, mark the new patch level, and close each way with one
// message box. Free of window code: a RunHost supplies the boxes and inputs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "updater/Edition.h"
#include "updater/InstallationDiscovery.h"
#include "updater/RunHost.h"
#include "updater/RunLog.h"
#include "updater/Settings.h"
#include "database/ZConnection.h"
#include "database/ZQuery.h"
#include "platform/CryptoSignature.h"

class TAbUnZipper;
class UpdateTransaction;

// How a press of the button ended.
enum class RunOutcome {
  Finished,        // the *finished* box; the program ends
  Failed,          // a failure box; the program ends
  WaitingForInput  // a state-edition warning; the window stays open
};

class UpdateRun {
public:
  // `programFolder` is the folder of the running program: the package and the
  // settings file lie there.
  UpdateRun(RunHost& host, std::string programFolder);
  ~UpdateRun();
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  // The edition; set by the front end when it is created.
  Edition tipoInstalacao;
  // The publisher's key compiled into the program, set by the front end when
  // it is created: with a key, only a package whose signature it verifies is
  // applied; without one, every package is.
  std::optional<TP256PublicKey> publisherKey;

  // The whole run behind the button, recorded as one entry of the log beside
  // the program. An error that no step handles (for example a registry value
  // of the wrong type) leaves as an exception, logged as well.
  RunOutcome btnAtualizarClick();

  // What the run found: the web server root and the installations under it.
  InstallationDiscovery discovery;

  // The web server step of discovery: false after the web server box.
  bool Procura_Instalacao_IIS();

  // Database gate and patch mark.
  bool setConnection(const std::string& database, const std::string& host);
  bool isVersaoAtual();
  bool atualizarVersao();

  // Package extraction.
  bool Descompacta_Arquivo(const std::string& ArquivoZip, const std::string& Destino, const std::string& Senha);

  const std::string& ProgramFolder() const { return programFolder_; }
  // Files of the package that replaced installed files, and new ones, once
  // the update has finished.
  int FilesReplaced() const { return filesReplaced_; }
  int FilesAdded() const { return filesAdded_; }

  // The database components (member order matters: queries go before the
  // connection they run on).
  TZConnection ZConnection;
  TZQuery ZQuery;
  TZQuery ZUpdate;
  std::unique_ptr<TAbUnZipper> AbUnZipper;

private:
  RunOutcome Run();
  bool LoadSettingsOrEnd();
  // Shows a box, then asks the program to end.
  void BoxAndEnd(const std::string& text, const std::string& caption, BoxIcon icon);
  bool ExtractionFailed(const std::string& ArquivoZip, const std::string& Destino, const std::string& error);
  // Puts the installation back after a failure that follows the swap; the
  // text that ends the failing step's E (empty when nothing was swapped).
  std::string UndoInstallation();
  // The patch mark's statement raised `error`: finishes the update (true)
  // when the database has the new level after all, else ends with a box.
  bool PatchMarkAnsweredWithError(const std::string& error);
  void CommitInstallation();

  RunHost& host_;
  std::string programFolder_;
  UpdateSettings settings_;
  // The swapped installation between the extraction and the patch mark.
  std::unique_ptr<UpdateTransaction> transaction_;
  int filesReplaced_ = 0;
  int filesAdded_ = 0;
  RunLog log_;
  // The database that the patch mark goes to, as the journal notes it.
  std::string patchMarkNote_;
  // The log's line on what a failure put back; empty while nothing changed.
  std::string restoreRecord_;
};
