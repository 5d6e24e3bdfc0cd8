#include "tools/orvade-zip/cli_session.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "support/AbConst.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"
#include "tools/orvade-zip/cli_messages.h"

namespace {

TMessageBoxAnswer AskOnTerminal(const std::string& Text, const std::string& Caption, TMessageBoxButtons Buttons) {
  std::string answer;
  if (Buttons == TMessageBoxButtons::Ok) {
    PromptLine(Caption + ": " + Text + " [Enter] ", answer);
    return TMessageBoxAnswer::Ok;
  }
  if (!PromptLine(Caption + ": " + Text + " [Enter = OK, c = Cancel] ", answer)) return TMessageBoxAnswer::Cancel;
  return answer == "c" || answer == "C" ? TMessageBoxAnswer::Cancel : TMessageBoxAnswer::Ok;
}

// Without a terminal nobody can answer: a disk or volume question is
// cancelled instead of falling back to the system's dialog box, so an
// unattended run never waits for a click.
TMessageBoxAnswer CancelUnattended(const std::string&, const std::string&, TMessageBoxButtons) {
  return TMessageBoxAnswer::Cancel;
}

}  // namespace

bool TakePasswordOption(std::vector<std::string>& Args, SessionOptions& Options) {
  for (size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] != "-p") continue;
    if (i + 1 >= Args.size()) return false;
    Options.Password = Args[i + 1];
    Options.PasswordGiven = true;
    Args.erase(Args.begin() + static_cast<std::ptrdiff_t>(i), Args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return true;
  }
  if (const char* fromEnvironment = std::getenv("ORVADE_ZIP_PASSWORD");
      fromEnvironment != nullptr && *fromEnvironment != '\0') {
    Options.Password = fromEnvironment;
    Options.PasswordGiven = true;
  }
  return true;
}

int UsageError(const std::string& Text) {
  std::fprintf(stderr, "orvade-zip: %s (see orvade-zip --help)\n", Text.c_str());
  return 2;
}

ArchiveSession::ArchiveSession(SessionOptions Options)
    : options_(std::move(Options)), interactive_(IsInteractive()), passwordSupplied_(options_.PasswordGiven) {
  InstallMessageBoxHandler(interactive_ ? TMessageBoxHandler(AskOnTerminal) : TMessageBoxHandler(CancelUnattended));
}

ArchiveSession::~ArchiveSession() { InstallMessageBoxHandler(nullptr); }

void ArchiveSession::WireEvents() {
  unzipper_.SetExtractOptions(eoCreateDirs | eoRestorePath);
  if (options_.PasswordGiven) unzipper_.SetPassword(options_.Password);
  unzipper_.OnNeedPassword = [this](TAbCustomUnZipper*, std::string& password) { AskForPassword(password); };
  unzipper_.OnConfirmProcessItem = [this](TAbBaseBrowser*, TAbArchiveItem* item, TAbProcessType, bool&) {
    currentEntry_ = item->GetStoredName();
  };
  unzipper_.OnArchiveProgress = [this](TAbBaseBrowser*, uint8_t percent, bool&) {
    progress_.Show(percent, currentEntry_);
  };
  unzipper_.OnProcessItemFailure = [this](TAbBaseBrowser*, TAbArchiveItem* item, TAbProcessType,
                                          TAbErrorClass errorClass, int errorCode) {
    ReportFailure(item->GetStoredName(),
                  EntryMessage(IsPasswordFailureCode(errorClass, errorCode), ItemFailureText(errorClass, errorCode)));
  };
  unzipper_.OnConfirmOverwrite = [this](std::string& name, bool& confirm) { ConfirmOverwrite(name, confirm); };
  if (interactive_) {
    unzipper_.SetOnRequestImage([this](TAbArchive*, int imageNumber, std::string& imageName, bool& abort) {
      AskForVolume(imageNumber, imageName, abort);
    });
  }
}

void ArchiveSession::AskForPassword(std::string& Password) {
  // A password given on the command line or in the environment is final;
  // without a terminal the same password is simply tried again.
  if (options_.PasswordGiven || !interactive_) return;
  progress_.Clear();
  std::string entered;
  const std::string prompt =
      Password.empty() ? "Password for " + options_.ArchiveName + ": " : "Wrong password, try again: ";
  if (PromptPassword(prompt, entered)) Password = entered;
  if (!Password.empty()) passwordSupplied_ = true;
}

void ArchiveSession::AskForVolume(int ImageNumber, std::string& ImageName, bool& Abort) {
  // Volumes named after the archive are taken without asking.
  if (ImageNumber >= 0) {
    std::string candidate = ImageName;
    NextVolumeExtension(candidate, static_cast<uint16_t>(ImageNumber));
    for (const std::string& name : {candidate, UpperCaseAscii(candidate)}) {
      if (FileExists(name)) {
        ImageName = name;
        return;
      }
    }
  }
  const std::string archiveName = ExpandFileName(options_.ArchiveName);
  if (FileExists(archiveName) && ImageName != archiveName) {
    ImageName = archiveName;  // the last volume carries the archive's own name
    return;
  }
  progress_.Clear();
  std::string answer;
  const std::string prompt = ImageNumber >= 0 ? Format("File name of volume %d (empty to cancel): ", ImageNumber + 1)
                                              : std::string("File name of the last volume (empty to cancel): ");
  if (!PromptLine(prompt, answer) || answer.empty()) {
    Abort = true;
    return;
  }
  ImageName = answer;
}

bool ArchiveSession::Open() {
  WireEvents();
  const std::string& typed = options_.ArchiveName;
  // The archive reader wants a full path (volumes are found beside it).
  const std::string name = ExpandFileName(typed);
  if (DirectoryExists(name)) {
    std::fprintf(stderr, "orvade-zip: %s: is a folder, not an archive\n", typed.c_str());
    return false;
  }
  try {
    // The component decides the kind by the extension; a ZIP file under any
    // other name is recognised by its content.
    if (FileExists(name) && DetectArchiveType(name) == TAbArchiveType::atUnknown) {
      TFileStream stream(name, fmOpenRead | fmShareDenyNone);
      TAbArchiveType kind = TAbZipArchive::SelfExtractingKindOf(stream);
      if (kind == TAbArchiveType::atUnknown) kind = TAbZipArchive::ZipKindOf(stream);
      if (kind != TAbArchiveType::atUnknown) unzipper_.ForceArchiveKind(kind);
    }
    unzipper_.SetFileName(name);
  } catch (const std::exception& e) {
    progress_.Clear();
    std::fprintf(stderr, "orvade-zip: %s: %s\n", typed.c_str(), OpenFailureText(e, name).c_str());
    return false;
  }
  if (unzipper_.ZipArchive() == nullptr) {
    std::fprintf(stderr, "orvade-zip: %s: %s\n", typed.c_str(), MessageForCode(AbNoArchive).c_str());
    return false;
  }
  return true;
}

void ArchiveSession::SetOverwrite(bool Always, const std::string& FullFolder, const std::string& TypedFolder) {
  using Mode = OverwriteDecider::Mode;
  overwrite_ = std::make_unique<OverwriteDecider>(Always ? Mode::Always : interactive_ ? Mode::Ask : Mode::Keep);
  fullFolder_ = FullFolder;
  typedFolder_ = TypedFolder;
}

// The engine asks with the full output path; the user sees it under the
// folder as typed on the command line.
std::string ArchiveSession::AsTyped(const std::string& FullPath) const {
  const std::string prefix = WithTrailingBackslash(fullFolder_);
  if (fullFolder_.empty() || FullPath.compare(0, prefix.size(), prefix) != 0) return FullPath;
  const std::string rest = FullPath.substr(prefix.size());
  if (typedFolder_.empty()) return rest;
  const char last = typedFolder_.back();
  return last == '/' || last == AbPathDelim ? typedFolder_ + rest : typedFolder_ + AbPathDelim + rest;
}

void ArchiveSession::ConfirmOverwrite(std::string& Name, bool& Confirm) {
  // Without a policy (list, test) nothing is written, so nothing is asked.
  if (!overwrite_) return;
  if (!overwrite_->Quiet()) progress_.Clear();
  const std::string shown = AsTyped(Name);
  bool skipped = false;
  Confirm = overwrite_->Decide(shown, skipped);
  if (skipped) {
    std::fprintf(stderr, "%s: skipped, the file exists (use -o to overwrite)\n", shown.c_str());
    ++warnings_;
  }
}

std::string ArchiveSession::EntryMessage(bool PasswordFailure, const std::string& EngineMessage) const {
  return PasswordFailure && !passwordSupplied_ ? PasswordRequiredText() : EngineMessage;
}

void ArchiveSession::ReportEntryError(const std::string& Name, const std::exception& Error) {
  ReportFailure(Name, EntryMessage(IsPasswordFailure(Error), Error.what()));
}

void ArchiveSession::Warn(const std::string& Text) {
  progress_.Clear();
  std::fprintf(stderr, "orvade-zip: warning: %s\n", Text.c_str());
  ++warnings_;
}

void ArchiveSession::ReportFailure(const std::string& Name, const std::string& Message) {
  progress_.Clear();
  std::fprintf(stderr, "%s: %s\n", Name.c_str(), Message.c_str());
  ++failures_;
}
