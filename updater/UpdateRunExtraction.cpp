// Package extraction: every entry's name must first lead to a file of its own
// inside the installation; every entry is then decoded with the package
// password into a staging folder, checked on its way, and only then swapped
// into the installation folder by the update transaction. Any entry that
// cannot be placed or that fails to decode ends the run with the
// extraction box naming the entry before the installation is touched; a
// failure of the swap (an incomplete plan included) puts the installation back.
// A program built with the publisher's key first checks the package's
// signature on the open package, and extracts from that same open file.
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "updater/Folders.h"
#include "updater/Messages.h"
#include "updater/PackageSignature.h"
#include "updater/UpdateRun.h"
#include "transaction/PackagePlan.h"
#include "transaction/UpdateTransaction.h"
#include "unzipper/AbUnzper.h"
#include "platform/SysUtils.h"
#include "support/AbConst.h"
#include "support/AbExcept.h"

namespace {

// Entries without a file part (folders) do not match this mask and are not
// extracted.
constexpr const char* AllFiles = "*.*";

std::string EntryError(TAbArchiveItem* item, const std::string& message) {
  return (item ? item->GetStoredName() : std::string()) + ": " + message;
}

// The first entry failure seen during an extraction, with the message of the
// error that ended the entry.
struct FirstFailure {
  bool failed = false;
  std::string text;

  void Record(TAbArchiveItem* item, const TAbItemFailure& failure) {
    if (failed) return;
    failed = true;
    text = EntryError(item, failure.Text);
  }
};

// The files that extraction writes, as the installation's file system will
// see them; empty with `refusal` set when an entry cannot be placed. Folder
// entries are not extracted; an entry without any name cannot be.
std::vector<PlannedFile> PlannedFiles(TAbArchive& archive, std::string& refusal) {
  std::vector<PackageFile> files;
  std::vector<int> positions;
  for (int i = 0; i < archive.ItemCount(); ++i) {
    TAbArchiveItem* item = archive.ItemAt(i);
    const std::string name = item->GetStoredName();
    if (!name.empty() && !item->MatchesMaskList(AllFiles)) continue;
    files.push_back({name, static_cast<uint64_t>(item->GetUnpackedSize())});
    positions.push_back(i + 1);
  }
  std::vector<PlannedFile> plan;
  const PlacementRefusal refused = PlanPackage(files, plan);
  switch (refused.problem) {
    case PlacementProblem::None: return plan;
    case PlacementProblem::EmptyName: refusal = msg::EntradaSemNome(positions[refused.position - 1]); break;
    case PlacementProblem::LeavesFolder: refusal = msg::EntradaForaDaInstalacao(refused.entry); break;
    case PlacementProblem::NotAFileName: refusal = msg::EntradaNomeInvalido(refused.entry); break;
    case PlacementProblem::SameFile: refusal = msg::EntradaMesmoArquivo(refused.entry, refused.other); break;
    case PlacementProblem::FileAndFolder: refusal = msg::EntradaArquivoEPasta(refused.entry, refused.other); break;
  }
  return {};
}

// Points the component's failure event at a failure record for as long as it
// lives, so that the event never outlives the record on any way out.
class FailureListening {
public:
  FailureListening(TAbUnZipper& unzipper, FirstFailure& failure) : unzipper_(unzipper) {
    unzipper_.OnProcessItemFailure = [&failure](TAbBaseBrowser* browser, TAbArchiveItem* item, TAbProcessType,
                                                TAbErrorClass, int) { failure.Record(item, *browser->ItemFailure()); };
  }
  ~FailureListening() { unzipper_.OnProcessItemFailure = nullptr; }
  FailureListening(const FailureListening&) = delete;
  FailureListening& operator=(const FailureListening&) = delete;

private:
  TAbUnZipper& unzipper_;
};

// Reports the extraction's progress for as long as it lives, and stops the
// extraction after the first failing entry: its staging is thrown away.
class ProgressListening {
public:
  ProgressListening(TAbUnZipper& unzipper, const FirstFailure& failure, std::function<void(int)> progress)
      : unzipper_(unzipper) {
    unzipper_.OnArchiveProgress = [&failure, progress = std::move(progress)](auto*, uint8_t percent, bool& abort) {
      progress(percent);
      abort = failure.failed;
    };
  }
  ~ProgressListening() { unzipper_.OnArchiveProgress = nullptr; }
  ProgressListening(const ProgressListening&) = delete;
  ProgressListening& operator=(const ProgressListening&) = delete;

private:
  TAbUnZipper& unzipper_;
};

// Opens the package in the component for as long as it lives and releases it
// on every way out, a raised failure included, so that the program never
// keeps a handle on the package after the extraction step. A package already
// held open (`held`, not null) is read from that stream, never by name.
class OpenPackage {
public:
  OpenPackage(TAbUnZipper& unzipper, const std::string& file, TStream* held, const std::string& password)
      : unzipper_(unzipper) {
    unzipper_.SetPassword(password);
    if (held != nullptr)
      unzipper_.OpenStream(*held, file);
    else
      unzipper_.SetFileName(file);
  }
  ~OpenPackage() {
    try {
      unzipper_.ReleaseArchive();
    } catch (...) {
      // Releasing only closes files; a failure to close leaves nothing to undo.
    }
  }
  OpenPackage(const OpenPackage&) = delete;
  OpenPackage& operator=(const OpenPackage&) = delete;

private:
  TAbUnZipper& unzipper_;
};

// Checks that every entry of the package has a place of its own in the
// installation (the plan, in `planned`), then decodes every entry into the
// staging folder of a new transaction for `target`: the decoding checks each
// entry (password, CRC, size) on its way, and nothing in the installation
// changes before all have passed. The first problem found, or an empty text
// with `transaction` ready to apply. The package (`held` when the caller holds
// it open, else opened by name) is closed again before this returns or raises,
// so that no box is shown over an open package.
std::string StagePackage(TAbUnZipper& unzipper, const std::string& file, TStream* held, const std::string& password,
                         const std::string& target, const std::string& webRoot,
                         const std::function<void(int)>& progress, std::vector<PlannedFile>& planned,
                         std::unique_ptr<UpdateTransaction>& transaction) {
  FirstFailure failure;
  {
    const OpenPackage package(unzipper, file, held, password);
    const FailureListening listening(unzipper, failure);

    // Nothing is written before every entry is known to have a place of its
    // own in the installation.
    std::string refusal;
    planned = PlannedFiles(*unzipper.Archive(), refusal);
    if (!refusal.empty()) return refusal;

    MakeDir(target);
    // Refuses a target folder that could not be made, as before.
    unzipper.SetBaseDirectory(target);
    transaction = std::make_unique<UpdateTransaction>(PlacesFor(target, webRoot));
    if (const auto shortage = transaction->SpaceShortageFor(planned)) return msg::ProblemaDaAtualizacao(*shortage);

    // The package is decoded into the staging folder, never into the installation.
    transaction->PrepareStaging();
    const std::string& staging = transaction->Places().staging;
    unzipper.SetBaseDirectory(staging);
    unzipper.SetTempDirectory(staging);
    const ProgressListening listeningToProgress(unzipper, failure, progress);
    progress(0);
    try {
      unzipper.ExtractMatching(AllFiles);
    } catch (const EAbUserAbort&) {
      // Stopped after the failure recorded below.
      if (!failure.failed) throw;
    }
  }
  // What was staged is held to the plan when the transaction applies it.
  return failure.failed ? failure.text : std::string();
}

}  // namespace

bool UpdateRun::ExtractionFailed(const std::string& ArquivoZip, const std::string& Destino, const std::string& error) {
  BoxAndEnd(msg::DescompactacaoFalhou(ArquivoZip, Destino, error), msg::CaptionErro, BoxIcon::Error);
  return false;
}

bool UpdateRun::Descompacta_Arquivo(const std::string& ArquivoZip, const std::string& Destino,
                                    const std::string& Senha) {
  std::unique_ptr<UpdateTransaction> transaction;
  // The signed package, held open from its check to the end of its extraction.
  std::unique_ptr<TStream> signedPackage;
  try {
    if (publisherKey) {
      signedPackage = OpenHeldPackage(ArquivoZip);
      const std::string refusal =
          SignatureRefusal(*publisherKey, *signedPackage, ArquivoZip, SignatureFileOf(ArquivoZip));
      if (!refusal.empty()) {
        BoxAndEnd(refusal, msg::CaptionErro, BoxIcon::Error);
        return false;
      }
    }
    const auto progress = [this](int percent) { host_.Progress(percent); };
    std::vector<PlannedFile> planned;
    const std::string problem = StagePackage(*AbUnZipper, ArquivoZip, signedPackage.get(), Senha, Destino,
                                             discovery.dirIIS, progress, planned, transaction);
    if (!problem.empty()) return ExtractionFailed(ArquivoZip, Destino, problem);
    transaction->Apply(planned);
  } catch (const SwapFailed& e) {
    restoreRecord_ = e.Restored() ? std::string(msg::LogRestauradaSemContagem)
                                  : msg::LogNaoRestaurada(transaction->RestoreProblem(), transaction->Places().backup);
    const std::string note =
        e.Restored() ? std::string(msg::InstalacaoNaoAlterada)
                     : msg::InstalacaoNaoRestaurada(transaction->RestoreProblem(), transaction->Places().backup);
    const std::string problem = e.Problem() ? msg::ProblemaDaAtualizacao(*e.Problem()) : std::string(e.what());
    return ExtractionFailed(ArquivoZip, Destino, problem + note);
  } catch (const TransactionRefused& e) {
    return ExtractionFailed(ArquivoZip, Destino, msg::ProblemaDaAtualizacao(e.Problem()));
  } catch (const std::exception& e) {
    return ExtractionFailed(ArquivoZip, Destino, e.what());
  }
  transaction_ = std::move(transaction);
  return true;
}
