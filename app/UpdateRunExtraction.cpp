// Package extraction: every entry of the package is first tested with the
// package password, then decoded into a staging folder, and only then swapped
// into the installation folder by the update transaction. Any entry that
// fails, in the test or in the staging, ends the run with the extraction box
// naming the entry before the installation is touched; a failure of the swap
// puts the installation back.
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "app/Folders.h"
#include "app/Messages.h"
#include "app/UpdateRun.h"
#include "transaction/UpdateTransaction.h"
#include "transaction/UpdateTransactionFiles.h"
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

// The entry's name as a path below the extraction folder.
std::string RelativePath(std::string name) {
  for (char& c : name)
    if (c == '/') c = PathSeparator;
  return name;
}

// The files that extraction writes, with the sizes their entries declare.
std::vector<PlannedFile> PlannedFiles(TAbArchive& archive) {
  std::vector<PlannedFile> files;
  for (int i = 0; i < archive.ItemCount(); ++i) {
    TAbArchiveItem* item = archive.ItemAt(i);
    if (item->MatchesMaskList(AllFiles))
      files.push_back({RelativePath(item->GetStoredName()), static_cast<uint64_t>(item->GetUnpackedSize())});
  }
  return files;
}

// Every staged file that an entry names must have the entry's size; the
// first that does not, as an entry failure.
std::string SizeMismatch(const std::vector<PlannedFile>& planned, const std::string& staging) {
  std::map<std::string, uint64_t> declared;
  for (const PlannedFile& file : planned) declared[file.relative] = file.size;
  for (const PlannedFile& staged : transaction::FilesBelow(staging)) {
    const auto entry = declared.find(staged.relative);
    if (entry != declared.end() && entry->second != staged.size)
      return staged.relative + ": tamanho extraído (" + std::to_string(staged.size) +
             " bytes) diferente do registrado no pacote (" + std::to_string(entry->second) + " bytes)";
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

    // Nothing is written before every entry has been decoded and checked.
    const std::string testFailure = TestEveryEntry(*AbUnZipper->Archive(), failure);
    if (!testFailure.empty()) {
      AbUnZipper->ReleaseArchive();
      return ExtractionFailed(ArquivoZip, Destino, testFailure);
    }

    MakeDir(Destino);
    // Refuses a target folder that could not be made, as before.
    AbUnZipper->SetBaseDirectory(Destino);
    transaction = std::make_unique<UpdateTransaction>(PlacesFor(Destino, dirIIS));
    const std::vector<PlannedFile> planned = PlannedFiles(*AbUnZipper->Archive());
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
    const std::string sizeProblem = SizeMismatch(planned, staging);
    if (!sizeProblem.empty()) return ExtractionFailed(ArquivoZip, Destino, sizeProblem);

    transaction->Apply();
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
