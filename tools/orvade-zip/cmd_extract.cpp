// orvade-zip extract [-o] [-q] [-v] [-p PASSWORD] [-d DIR] [-x MASK]... ARCHIVE [MASK...]
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/AbUtils.h"
#include "tools/orvade-zip/Commands.h"
#include "tools/orvade-zip/cli_display.h"
#include "tools/orvade-zip/cli_help.h"
#include "tools/orvade-zip/cli_session.h"

namespace {

struct ExtractOptions {
  std::string Folder;  // as typed; empty for the current folder
  bool Overwrite = false;
  bool Quiet = false;
  std::vector<std::string> Masks;
  std::vector<std::string> Exclusions;
};

std::string JoinMasks(const std::vector<std::string>& Masks) {
  std::string list;
  for (const std::string& mask : Masks) list += (list.empty() ? "" : ";") + mask;
  return list;
}

// A stored name with a ".." component is never written; say so, rather than
// skipping it in silence.
bool ClimbsOut(const std::string& Name) {
  static const char kSeparators[] = {'/', AbPathDelim, '\0'};
  size_t start = 0;
  while (start <= Name.size()) {
    size_t end = Name.find_first_of(kSeparators, start);
    if (end == std::string::npos) end = Name.size();
    if (end - start == 2 && Name.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

bool IsFolderEntry(const std::string& Name) { return !Name.empty() && Name.back() == '/'; }

// A name that starts at the root lands below the target folder all the same;
// the user hears of it, as from unzip.
bool IsAbsolute(const std::string& Name) { return !Name.empty() && (Name[0] == '/' || Name[0] == AbPathDelim); }

// Folder entries are not files; the folders they name are made directly so
// that empty folders of the archive exist after extraction too, by the rule
// that makes the folders of files (no link, no way out of the output folder).
void MakeFolderEntry(ArchiveSession& Session, const std::string& Folder, const std::string& Name, bool Quiet) {
  std::string relative = Name;
  SlashesToBackslashes(relative);
  while (!relative.empty() && relative.front() == AbPathDelim) relative.erase(0, 1);
  if (relative.empty()) return;
  // Most folders already exist by the time their entry comes (their files
  // made them); only a folder made here gets a line.
  const bool existed = DirectoryExists(WithTrailingBackslash(Folder) + relative);
  try {
    TAbArchive::MakeOutputFolder(Folder, Name);
    if (!existed && !Quiet) std::printf("   creating: %s\n", Printable(Session.ShownTarget(Name)).c_str());
  } catch (const std::exception& e) {
    Session.ReportFailure(Name, e.what());
  }
}

// Names and masks of the command line that select no entry are worth a
// warning: a typo would otherwise extract nothing in silence.
void WarnAboutUnmatched(ArchiveSession& Session, const ExtractOptions& Options, bool AllEntries) {
  TAbZipArchive& archive = Session.Archive();
  const std::string exclusions = JoinMasks(Options.Exclusions);
  auto anyEntry = [&archive](auto&& matches) {
    for (int i = 0; i < archive.ItemCount(); ++i)
      if (matches(*archive.ItemAt(i))) return true;
    return false;
  };
  if (!AllEntries) {
    for (const std::string& mask : Options.Masks) {
      if (!anyEntry([&](TAbArchiveItem& item) {
            return item.MatchesMaskList(mask) && (exclusions.empty() || !item.MatchesMaskList(exclusions));
          }))
        Session.Warn("filename not matched: " + mask);
    }
  }
  for (const std::string& mask : Options.Exclusions) {
    if (!anyEntry([&](TAbArchiveItem& item) { return item.MatchesMaskList(mask); }))
      Session.Warn("excluded filename not matched: " + mask);
  }
}

}  // namespace

int RunExtract(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  SessionOptions session;
  std::string optionError;
  if (!TakeSharedOptions(args, session, optionError)) return UsageError("extract: " + optionError);
  ExtractOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelpOption(arg)) {
      return PrintCommandHelp("extract");
    } else if (arg == "-o") {
      options.Overwrite = true;
    } else if (arg == "-q") {
      options.Quiet = true;
    } else if (arg == "-d" || arg == "-x") {
      if (i + 1 >= args.size()) return UsageError("extract: " + arg + " needs a value");
      if (arg == "-d")
        options.Folder = args[++i];
      else
        options.Exclusions.push_back(args[++i]);
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return UsageError("extract: unknown option '" + arg + "'");
    } else if (session.ArchiveName.empty()) {
      session.ArchiveName = arg;
    } else {
      options.Masks.push_back(arg);
    }
  }
  if (session.ArchiveName.empty()) return UsageError("extract: ARCHIVE missing");
  if (const std::string refusal = StandardInputRefusal("extract", session.ArchiveName); !refusal.empty())
    return UsageError(refusal);
  const bool allEntries = options.Masks.empty();

  ArchiveSession archiveSession(session);
  if (!archiveSession.Open()) return 2;
  // The target folder is made only now: a mistyped archive name must not
  // leave an empty folder behind.
  const std::string folder = options.Folder.empty() ? CurrentFolder() : ExpandFileName(options.Folder);
  try {
    if (!DirectoryExists(folder)) ForceFolderChain(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvade-zip: %s: %s\n", Printable(options.Folder).c_str(), Printable(e.what()).c_str());
    return 2;
  }
  archiveSession.SetOverwrite(options.Overwrite, folder, options.Folder);
  archiveSession.TrackExtraction(options.Quiet);
  TAbZipArchive& archive = archiveSession.Archive();
  const std::string masks = allEntries ? std::string("*.*") : JoinMasks(options.Masks);
  const std::string exclusions = JoinMasks(options.Exclusions);

  if (!options.Quiet) std::printf("Archive:  %s\n", Printable(session.ArchiveName).c_str());
  std::fflush(stdout);
  int selected = 0;
  try {
    archiveSession.Unzipper().SetBaseDirectory(folder);
    for (int i = 0; i < archive.ItemCount(); ++i) {
      TAbArchiveItem& item = *archive.ItemAt(i);
      const std::string name = item.GetStoredName();
      const bool excluded = !exclusions.empty() && item.MatchesMaskList(exclusions);
      // A name that is empty (up to its first zero byte) has no place to go.
      const bool nameless = name.substr(0, name.find('\0')).empty();
      if (excluded || !(item.MatchesMaskList(masks) || (allEntries && (IsFolderEntry(name) || nameless)))) continue;
      ++selected;
      if (nameless)
        archiveSession.ReportFailure(name, "not extracted: the entry has no name");
      else if (ClimbsOut(name))
        archiveSession.ReportFailure(name, "not extracted: the path leaves the target folder");
      else if (IsAbsolute(name))
        archiveSession.Warn(name + ": absolute path, extracted as " + archiveSession.ShownTarget(name));
    }
    // Without per-file lines, a terminal shows one labelled bar instead.
    if (options.Quiet) archiveSession.ShowProgress("extracting");
    archive.ExtractMatchingExcept(masks, exclusions);
  } catch (const std::exception& e) {
    archiveSession.ReportError(session.ArchiveName, e);
  }
  archiveSession.ShowProgress("");
  archiveSession.FinishExtraction();
  if (allEntries) {
    for (int i = 0; i < archive.ItemCount(); ++i) {
      const std::string name = archive.ItemAt(i)->GetStoredName();
      const bool excluded = !exclusions.empty() && archive.ItemAt(i)->MatchesMaskList(exclusions);
      if (IsFolderEntry(name) && !excluded && !ClimbsOut(name))
        MakeFolderEntry(archiveSession, folder, name, options.Quiet);
    }
  }
  WarnAboutUnmatched(archiveSession, options, allEntries);
  if (archiveSession.Failures() > 0)
    std::printf("%s: %d of %d entries failed\n", Printable(session.ArchiveName).c_str(), archiveSession.Failures(),
                selected);
  return archiveSession.ExitCode();
}
