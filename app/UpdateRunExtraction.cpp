// Package extraction: every entry's name must first lead to a file of its own
// inside the installation; every entry is then tested with the package
// password, decoded into a staging folder, and only then swapped into the
// installation folder by the update transaction. Any entry that cannot be
// placed or that fails, in the test or in the staging, ends the run with the
// extraction box naming the entry before the installation is touched; a
// failure of the swap (an incomplete plan included) puts the installation back.
#include <exception>
#include <memory>
#include <vector>

#include "app/Folders.h"
#include "app/Messages.h"
#include "app/UpdateRun.h"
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

// The first entry failure seen during an extraction. The archive reports a
// failure from inside its handler of the entry's error, so that error is
// still at hand for its message.
struct FirstFailure {
  bool failed = false;
  std::string text;

  void Record(TAbArchiveItem* item, TAbErrorClass errorClass, int errorCode) {
    if (failed) return;
    failed = true;
    text = EntryError(item, ItemFailureText(errorClass, errorCode));
  }
};

// Decodes every entry that extraction would write, writing nothing; the
// first failure's "entry: message", or an empty text when all pass. Failures
// that the engine reports through the archive's failure event instead of an
// exception (a CRC mismatch) reach `failure`, which must already be listening.
std::string TestEveryEntry(TAbArchive& archive, FirstFailure& failure) {
  archive.CheckOpen();
  for (int i = 0; i < archive.ItemCount(); ++i) {
    TAbArchiveItem* item = archive.ItemAt(i);
    if (!item->MatchesMaskList(AllFiles)) continue;
    try {
      TAbArchive::BusyScope busy(archive);
      archive.TestItem(i);
    } catch (const std::exception& e) {
      return EntryError(item, e.what());
    }
    if (failure.failed) return failure.text;
  }
  return {};
}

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
    files.push_back({name, static_cast<uint32_t>(item->GetUnpackedSize())});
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
    unzipper_.OnProcessItemFailure = [&failure](auto*, TAbArchiveItem* item, TAbProcessType, TAbErrorClass errorClass,
                                                int errorCode) { failure.Record(item, errorClass, errorCode); };
  }
  ~FailureListening() { unzipper_.OnProcessItemFailure = nullptr; }
  FailureListening(const FailureListening&) = delete;
  FailureListening& operator=(const FailureListening&) = delete;

private:
  TAbUnZipper& unzipper_;
};

}  // namespace

bool UpdateRun::ExtractionFailed(const std::string& ArquivoZip, const std::string& Destino, const std::string& error) {
  BoxAndEnd(msg::DescompactacaoFalhou(ArquivoZip, Destino, error), msg::CaptionErro, BoxIcon::Error);
  return false;
}

bool UpdateRun::Descompacta_Arquivo(const std::string& ArquivoZip, const std::string& Destino,
                                    const std::string& Senha) {
  FirstFailure failure;
  std::unique_ptr<UpdateTransaction> transaction;
  try {
    AbUnZipper->SetPassword(Senha);
    AbUnZipper->SetFileName(ArquivoZip);
    const FailureListening listening(*AbUnZipper, failure);

    // Nothing is written before every entry is known to have a place of its
    // own in the installation...
    std::string refusal;
    const std::vector<PlannedFile> planned = PlannedFiles(*AbUnZipper->Archive(), refusal);
    if (!refusal.empty()) {
      AbUnZipper->ReleaseArchive();
      return ExtractionFailed(ArquivoZip, Destino, refusal);
    }
    // ...and has been decoded and checked.
    const std::string testFailure = TestEveryEntry(*AbUnZipper->Archive(), failure);
    if (!testFailure.empty()) {
      AbUnZipper->ReleaseArchive();
      return ExtractionFailed(ArquivoZip, Destino, testFailure);
    }

    MakeDir(Destino);
    // Refuses a target folder that could not be made, as before.
    AbUnZipper->SetBaseDirectory(Destino);
    transaction = std::make_unique<UpdateTransaction>(PlacesFor(Destino, dirIIS));
    const std::string spaceProblem = transaction->FreeSpaceProblem(planned);
    if (!spaceProblem.empty()) {
      AbUnZipper->ReleaseArchive();
      return ExtractionFailed(ArquivoZip, Destino, spaceProblem);
    }

    // The package is decoded into the staging folder, never into the installation.
    transaction->PrepareStaging();
    const std::string& staging = transaction->Places().staging;
    AbUnZipper->SetBaseDirectory(staging);
    AbUnZipper->SetTempDirectory(staging);
    AbUnZipper->ExtractMatching(AllFiles);
    AbUnZipper->ReleaseArchive();
    if (failure.failed) return ExtractionFailed(ArquivoZip, Destino, failure.text);

    transaction->Apply(planned);
  } catch (const SwapFailed& e) {
    const std::string note =
        e.Restored() ? std::string(msg::InstalacaoNaoAlterada)
                     : msg::InstalacaoNaoRestaurada(transaction->RestoreProblem(), transaction->Places().backup);
    return ExtractionFailed(ArquivoZip, Destino, e.what() + note);
  } catch (const std::exception& e) {
    return ExtractionFailed(ArquivoZip, Destino, e.what());
  }
  transaction_ = std::move(transaction);
  return true;
}
