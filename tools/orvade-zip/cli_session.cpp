#include "tools/orvade-zip/cli_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "support/AbConst.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"
#include "tools/orvade-zip/cli_display.h"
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

// Removes Folder when it is an empty folder; anything else (a file, a link,
// a folder that holds something) stays.
void RemoveIfEmptyFolder(const std::string& Folder) {
#ifdef _WIN32
  _rmdir(Folder.c_str());
#else
  rmdir(Folder.c_str());
#endif
}

}  // namespace

bool TakeSharedOptions(std::vector<std::string>& Args, SessionOptions& Options, std::string& Error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (arg == "-v") {
      Options.Verbose = true;
      continue;
    }
    std::string value;
    if (arg == "-p" || arg == "-P" || arg == "--password") {
      if (i + 1 >= Args.size()) {
        Error = arg + " needs a PASSWORD";
        return false;
      }
      value = Args[++i];
    } else if (arg.rfind("--password=", 0) == 0) {
      value = arg.substr(11);
    } else if (arg.size() > 2 && (arg.compare(0, 2, "-p") == 0 || arg.compare(0, 2, "-P") == 0)) {
      value = arg.substr(2);  // joined, as unzip's -PSECRET
    } else {
      rest.push_back(arg);
      continue;
    }
    Options.Password = value;
    Options.PasswordGiven = true;
  }
  Args = rest;
  if (!Options.PasswordGiven) {
    if (const char* fromEnvironment = std::getenv("ORVADE_ZIP_PASSWORD");
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
      Options.Password = fromEnvironment;
      Options.PasswordGiven = true;
    }
  }
  return true;
}

std::string StandardInputRefusal(const std::string& Command, const std::string& Name) {
  if (Name != "-") return std::string();
  return Command +
         ": ARCHIVE must be a file: a ZIP archive is read from its end, which standard input cannot give "
         "(save it to a file first)";
}

int UsageError(const std::string& Text) {
  std::fprintf(stderr, "orvade-zip: %s (see orvade-zip --help)\n", Printable(Text).c_str());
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
    StartEntry(*item);
  };
  // The extraction loop reports its progress after each entry: that entry
  // has ended then.
  unzipper_.OnArchiveProgress = [this](TAbBaseBrowser*, uint8_t percent, bool&) {
    const std::string label = entry_ != nullptr ? entry_->GetStoredName() : std::string();
    EndEntry();
    UpdateProgress(percent, label);
  };
  unzipper_.OnProcessItemFailure = [this](TAbBaseBrowser* browser, TAbArchiveItem* item, TAbProcessType, TAbErrorClass,
                                          int) {
    if (item == entry_) entryFailed_ = true;
    ReportFailure(item->GetStoredName(),
                  EntryFailureText(*browser->ItemFailure(), passwordSupplied_, options_.Verbose));
  };
  unzipper_.OnConfirmOverwrite = [this](std::string& name, bool& confirm) { ConfirmOverwrite(name, confirm); };
  if (interactive_) {
    unzipper_.SetOnRequestImage([this](TAbArchive*, int imageNumber, std::string& imageName, bool& abort) {
      AskForVolume(imageNumber, imageName, abort);
    });
  }
}

void ArchiveSession::ShowProgress(const std::string& Activity) {
  if (Activity.empty()) progress_.Clear();
  activity_ = Activity;
}

void ArchiveSession::UpdateProgress(uint8_t Percent, const std::string& Entry) {
  if (!activity_.empty()) progress_.Show(activity_, Percent, Printable(Entry));
}

void ArchiveSession::AskForPassword(std::string& Password) {
  // A password given on the command line or in the environment is final;
  // without a terminal the same password is simply tried again.
  if (options_.PasswordGiven || !interactive_) return;
  std::string entered;
  const std::string prompt =
      Password.empty() ? "Password for " + Printable(options_.ArchiveName) + ": " : "Wrong password, try again: ";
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
    std::fprintf(stderr, "orvade-zip: %s: is a folder, not an archive\n", Printable(typed).c_str());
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
    std::fprintf(stderr, "orvade-zip: %s: %s\n", Printable(typed).c_str(),
                 Printable(OpenFailureText(e, name, options_.Verbose)).c_str());
    return false;
  }
  if (unzipper_.ZipArchive() == nullptr) {
    std::fprintf(stderr, "orvade-zip: %s: %s\n", Printable(typed).c_str(), MessageForCode(AbNoArchive).c_str());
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
  const std::string shown = Printable(AsTyped(Name));
  bool skipped = false;
  Confirm = overwrite_->Decide(shown, skipped);
  if (!Confirm) entryKept_ = true;
  if (skipped) {
    progress_.Clear();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: skipped, the file exists (use -o to overwrite)\n", shown.c_str());
    ++warnings_;
  }
}

std::string ArchiveSession::ShownTarget(const std::string& StoredName) const {
  std::string relative = StoredName;
  SlashesToBackslashes(relative);
  while (!relative.empty() && relative.front() == AbPathDelim) relative.erase(0, 1);
  return AsTyped(WithTrailingBackslash(fullFolder_) + relative);
}

void ArchiveSession::TrackExtraction(bool Quiet) {
  tracking_ = true;
  listFiles_ = !Quiet;
}

void ArchiveSession::StartEntry(TAbArchiveItem& Item) {
  EndEntry();
  entry_ = &Item;
  entryFailed_ = false;
  entryKept_ = false;
  if (tracking_) RememberMissingFolders(Item.GetStoredName());
}

void ArchiveSession::EndEntry() {
  if (entry_ == nullptr) return;
  TAbArchiveItem& item = *entry_;
  entry_ = nullptr;
  if (!listFiles_ || entryFailed_ || entryKept_) return;
  const std::string name = item.GetStoredName();
  const bool folder = !name.empty() && name.back() == '/';
  const auto* zipItem = dynamic_cast<const TAbZipItem*>(&item);
  const bool inflated = zipItem != nullptr && (zipItem->Method() == zmDeflated || zipItem->Method() == zmDeflate64);
  // unzip's verbs and column, so that its readers find their way.
  const char* verb = folder ? "   creating: " : inflated ? "  inflating: " : " extracting: ";
  progress_.Clear();
  // Not flushed line by line: a terminal gets each line as it ends anyway,
  // and whatever is written to stderr flushes the lines before it first.
  std::printf("%s%s\n", verb, Printable(ShownTarget(name)).c_str());
}

// Remembers each folder on the way to the entry's target that does not
// exist yet: the engine is about to make it for this entry.
void ArchiveSession::RememberMissingFolders(const std::string& StoredName) {
  std::string relative = StoredName;
  SlashesToBackslashes(relative);
  while (!relative.empty() && relative.front() == AbPathDelim) relative.erase(0, 1);
  // A folder entry's own folder is what the archive asks for: only the
  // folders above it count.
  if (!relative.empty() && relative.back() == AbPathDelim) relative.pop_back();
  const std::string path = WithTrailingBackslash(fullFolder_);
  for (size_t end = relative.find(AbPathDelim); end != std::string::npos; end = relative.find(AbPathDelim, end + 1)) {
    const std::string folder = path + relative.substr(0, end);
    // Entries come folder by folder: the folders of the entry before were
    // looked at for it already (missing then, they were made for it; there
    // then, they were not ours).
    if (previousFolders_.size() > folder.size() && previousFolders_[folder.size()] == AbPathDelim &&
        previousFolders_.compare(0, folder.size(), folder) == 0)
      continue;
    if (!DirectoryExists(folder) && !IsLink(folder)) madeFolders_.insert(folder);
  }
  const size_t last = relative.rfind(AbPathDelim);
  previousFolders_ = last == std::string::npos ? std::string() : path + relative.substr(0, last + 1);
}

void ArchiveSession::FinishExtraction() {
  EndEntry();
  progress_.Clear();
  // Only a failed entry can leave a folder made for it empty. Deepest first,
  // so that a parent is empty once its children went; a folder that holds
  // anything (or is no folder, or a link) is left.
  if (failures_ == 0) madeFolders_.clear();
  std::vector<std::string> folders(madeFolders_.begin(), madeFolders_.end());
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : folders) RemoveIfEmptyFolder(folder);
  madeFolders_.clear();
  previousFolders_.clear();
}

void ArchiveSession::ReportError(const std::string& Name, const std::exception& Error) {
  ReportFailure(Name, EntryFailureText(ItemFailureOf(Error), passwordSupplied_, options_.Verbose));
}

void ArchiveSession::Warn(const std::string& Text) {
  progress_.Clear();
  std::fflush(stdout);  // the per-file lines before it come first
  std::fprintf(stderr, "orvade-zip: warning: %s\n", Printable(Text).c_str());
  ++warnings_;
}

void ArchiveSession::ReportFailure(const std::string& Name, const std::string& Message) {
  progress_.Clear();
  std::fflush(stdout);  // the per-file lines before it come first
  std::fprintf(stderr, "%s: %s\n", Printable(Name).c_str(), Printable(Message).c_str());
  ++failures_;
}
