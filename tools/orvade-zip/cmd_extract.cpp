// orvade-zip extract [-o] [-p PASSWORD] [-d DIR] [-x MASK]... ARCHIVE [MASK...]
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/AbUtils.h"
#include "tools/orvade-zip/Commands.h"
#include "tools/orvade-zip/cli_help.h"
#include "tools/orvade-zip/cli_session.h"

namespace {

struct ExtractOptions {
  std::string Folder;  // as typed; empty for the current folder
  bool Overwrite = false;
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

// Folder entries are not files; the folders they name are made directly so
// that empty folders of the archive exist after extraction too, by the rule
// that makes the folders of files (no link, no way out of the output folder).
void MakeFolderEntry(ArchiveSession& Session, const std::string& Folder, const std::string& Name) {
  try {
    TAbArchive::MakeOutputFolder(Folder, Name);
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
  if (!TakePasswordOption(args, session)) return UsageError("extract: -p needs a PASSWORD");
  ExtractOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelpOption(arg)) {
      return PrintCommandHelp("extract");
    } else if (arg == "-o") {
      options.Overwrite = true;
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
  const bool allEntries = options.Masks.empty();

  ArchiveSession archiveSession(session);
  if (!archiveSession.Open()) return 2;
  // The target folder is made only now: a mistyped archive name must not
  // leave an empty folder behind.
  const std::string folder = options.Folder.empty() ? CurrentFolder() : ExpandFileName(options.Folder);
  try {
    if (!DirectoryExists(folder)) ForceFolderChain(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvade-zip: %s: %s\n", options.Folder.c_str(), e.what());
    return 2;
  }
  archiveSession.SetOverwrite(options.Overwrite, folder, options.Folder);
  TAbZipArchive& archive = archiveSession.Archive();
  const std::string masks = allEntries ? std::string("*.*") : JoinMasks(options.Masks);
  const std::string exclusions = JoinMasks(options.Exclusions);

  try {
    archiveSession.Unzipper().SetBaseDirectory(folder);
    for (int i = 0; i < archive.ItemCount(); ++i) {
      TAbArchiveItem& item = *archive.ItemAt(i);
      const std::string name = item.GetStoredName();
      const bool excluded = !exclusions.empty() && item.MatchesMaskList(exclusions);
      // A name that is empty (up to its first zero byte) has no place to go.
      if (allEntries && !excluded && name.substr(0, name.find('\0')).empty()) {
        archiveSession.ReportFailure(name, "not extracted: the entry has no name");
        continue;
      }
      if (excluded || !ClimbsOut(name)) continue;
      if (item.MatchesMaskList(masks) || (allEntries && IsFolderEntry(name)))
        archiveSession.ReportFailure(name, "not extracted: the path leaves the target folder");
    }
    archive.ExtractMatchingExcept(masks, exclusions);
    if (allEntries) {
      for (int i = 0; i < archive.ItemCount(); ++i) {
        const std::string name = archive.ItemAt(i)->GetStoredName();
        const bool excluded = !exclusions.empty() && archive.ItemAt(i)->MatchesMaskList(exclusions);
        if (IsFolderEntry(name) && !excluded && !ClimbsOut(name)) MakeFolderEntry(archiveSession, folder, name);
      }
    }
  } catch (const std::exception& e) {
    archiveSession.ReportEntryError(session.ArchiveName, e);
  }
  archiveSession.Progress().Clear();
  WarnAboutUnmatched(archiveSession, options, allEntries);
  return archiveSession.ExitCode();
}
