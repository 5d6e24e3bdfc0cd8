// orvade-zip test [-v] [-p PASSWORD] ARCHIVE
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/AbUtils.h"
#include "tools/orvade-zip/Commands.h"
#include "tools/orvade-zip/cli_display.h"
#include "tools/orvade-zip/cli_help.h"
#include "tools/orvade-zip/cli_session.h"

// Tests the entries of one archive and prints how many failed. Whatever TakeSharedOptions leaves
// in the arguments must be a help option or the single archive name, and a usage error ends the
// run before any session exists. An ArchiveSession then opens the archive, the loop tests its
// entries by index, and the session gathers the failures that decide the closing line and the exit
// code.
int RunTest(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  SessionOptions options;
  std::string optionError;
  if (!TakeSharedOptions(args, options, optionError)) return UsageError("test: " + optionError);
  for (const std::string& arg : args) {
    if (IsHelpOption(arg)) return PrintCommandHelp("test");
    // A lone "-" gets past this check as an archive name, so that StandardInputRefusal can judge
    // it below.
    if (!arg.empty() && arg[0] == '-' && arg != "-") return UsageError("test: unknown option '" + arg + "'");
    if (!options.ArchiveName.empty()) return UsageError("test: only one ARCHIVE may be given");
    options.ArchiveName = arg;
  }
  if (options.ArchiveName.empty()) return UsageError("test: ARCHIVE missing");
  if (const std::string refusal = StandardInputRefusal("test", options.ArchiveName); !refusal.empty())
    return UsageError(refusal);

  ArchiveSession session(options);
  if (!session.Open()) return 2;
  TAbZipArchive& archive = session.Archive();
  const int count = archive.ItemCount();
  session.ShowProgress("testing");
  for (int i = 0; i < count; ++i) {
    TAbZipItem& item = *archive.ZipItemAt(i);
    session.UpdateProgress(static_cast<uint8_t>(PercentOf(i, count)), item.GetStoredName());
    // The try sits inside the loop, so an entry that throws is reported and the next ones are
    // still tested.
    try {
      archive.CheckOpen();
      archive.SetItemInWork(&item);
      // A CRC mismatch arrives through the failure event, other faults as errors.
      archive.TestItem(i);
    } catch (const std::exception& e) {
      session.ReportError(item.GetStoredName(), e);
    }
  }
  session.ShowProgress("");
  const std::string shown = Printable(options.ArchiveName);
  if (session.Failures() == 0)
    std::printf("%s: %d entries OK\n", shown.c_str(), count);
  else
    std::printf("%s: %d of %d entries failed\n", shown.c_str(), session.Failures(), count);
  return session.ExitCode();
}
