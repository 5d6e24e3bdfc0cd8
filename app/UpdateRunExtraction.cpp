// Package extraction: every entry of the package is first tested with the
// package password and only then extracted into the installation folder. Any
// entry that fails, in the test or in the extraction, ends the run with the
// extraction box naming the entry, so that a half-written installation is
// never marked as updated.
#include <exception>

#include "app/Folders.h"
#include "app/Messages.h"
#include "app/UpdateRun.h"
#include "archive/AbUnzper.h"
#include "platform/SysUtils.h"
#include "support/AbConst.h"
#include "support/AbExcept.h"

namespace {

// Entries without a file part (folders) do not match this mask and are not
// extracted.
constexpr const char* AllFiles = "*.*";

// The text of an entry failure known only by its class and code.
std::string FailureText(TAbErrorClass errorClass, int errorCode) {
  switch (errorClass) {
    case ecQuillora:
      return MessageForCode(errorCode);
    case ecInOutError:
      return SysErrorMessage(errorCode);
    case ecFilerError:
      return "Stream error";
    case ecFileCreateError:
      return "Cannot create file";
    case ecFileOpenError:
      return "Cannot open file";
    default:
      return "Unknown error";
  }
}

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
    std::string message = FailureText(errorClass, errorCode);
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
      }
    }
    text = EntryError(item, message);
  }
};

// Decodes every entry that extraction would write, writing nothing; the
// first failure's "entry: message", or an empty text when all pass.
std::string TestEveryEntry(TAbArchive& archive) {
  archive.CheckOpen();
  for (int i = 0; i < archive.ItemCount(); ++i) {
    TAbArchiveItem* item = archive.ItemAt(i);
    if (!item->MatchesMaskList(AllFiles)) continue;
    archive.EnterBusy();
    try {
      archive.TestItem(i);
    } catch (const std::exception& e) {
      archive.LeaveBusy();
      return EntryError(item, e.what());
    }
    archive.LeaveBusy();
  }
  return {};
}

}  // namespace

bool UpdateRun::ExtractionFailed(const std::string& ArquivoZip, const std::string& Destino, const std::string& error) {
  BoxAndEnd(msg::DescompactacaoFalhou(ArquivoZip, Destino, error), msg::CaptionErro, BoxIcon::Error);
  return false;
}

bool UpdateRun::Descompacta_Arquivo(const std::string& ArquivoZip, const std::string& Destino,
                                    const std::string& Senha) {
  FirstFailure failure;
  try {
    AbUnZipper->SetPassword(Senha);
    AbUnZipper->SetFileName(ArquivoZip);

    const std::string testFailure = TestEveryEntry(*AbUnZipper->Archive());
    if (!testFailure.empty()) {
      AbUnZipper->ReleaseArchive();
      return ExtractionFailed(ArquivoZip, Destino, testFailure);
    }

    MakeDir(Destino);
    AbUnZipper->SetBaseDirectory(Destino);
    AbUnZipper->SetTempDirectory(Destino);
    AbUnZipper->OnProcessItemFailure = [&failure](auto*, TAbArchiveItem* item, TAbProcessType,
                                                  TAbErrorClass errorClass, int errorCode) {
      failure.Record(item, errorClass, errorCode);
    };
    AbUnZipper->ExtractMatching(AllFiles);
    AbUnZipper->OnProcessItemFailure = nullptr;
    AbUnZipper->ReleaseArchive();
  } catch (const std::exception& e) {
    AbUnZipper->OnProcessItemFailure = nullptr;
    return ExtractionFailed(ArquivoZip, Destino, e.what());
  }
  if (failure.failed) return ExtractionFailed(ArquivoZip, Destino, failure.text);
  return true;
}
