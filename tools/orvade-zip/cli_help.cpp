#include "tools/orvade-zip/cli_help.h"

#include <cstdio>

#include "unzipper/AbUnzper.h"

namespace {

const char kListUsage[] =
    "Usage: orvade-zip list [--json] ARCHIVE\n"
    "\n"
    "Lists the entries of ARCHIVE: size, packed size, method, date and time,\n"
    "CRC-32, whether encrypted, and the name. The archive's comment, if any,\n"
    "comes before the table, a line with the totals (size, packed size,\n"
    "files) after it.\n"
    "  --json    one JSON object per entry instead of the table\n";

const char kTestUsage[] =
    "Usage: orvade-zip test [-p PASSWORD] ARCHIVE\n"
    "\n"
    "Decodes every entry of ARCHIVE without writing it and checks its CRC-32.\n"
    "  -p PASSWORD   password of encrypted entries\n";

const char kExtractUsage[] =
    "Usage: orvade-zip extract [-o] [-p PASSWORD] [-d DIR] [-x MASK]... ARCHIVE [MASK...]\n"
    "\n"
    "Extracts the entries that match a MASK (default: all) and no -x MASK into\n"
    "DIR (default: the current folder), recreating their folders. DIR is made\n"
    "once ARCHIVE has been opened. A MASK that matches no entry is a warning\n"
    "(exit code 1).\n"
    "  -d DIR        folder to extract into\n"
    "  -x MASK       leave out the entries that match MASK (may be repeated)\n"
    "  -p PASSWORD   password of encrypted entries\n"
    "  -o            overwrite existing files without asking\n"
    "Existing files: without -o, on a terminal, orvade-zip asks for each one:\n"
    "[y]es, [n]o, [A]ll (this and every later one), [N]one (keep every one).\n"
    "Without a terminal the existing file is kept and reported as skipped\n"
    "(exit code 1).\n";

const char kInflateUsage[] =
    "Usage: orvade-zip inflate [--deflate64] < compressed > plain\n"
    "\n"
    "Decodes one raw Deflate (or Deflate64) stream from standard input to\n"
    "standard output.\n";

const char kProgramUsage[] =
    "Usage: orvade-zip COMMAND [OPTIONS] ...\n"
    "       orvade-zip COMMAND --help | --help | --version\n"
    "\n"
    "Commands:\n"
    "  list [--json] ARCHIVE          list the entries, the comment and the totals\n"
    "  test [-p PASSWORD] ARCHIVE     decode every entry and check its CRC-32\n"
    "  extract [-o] [-p PASSWORD] [-d DIR] [-x MASK]... ARCHIVE [MASK...]\n"
    "                                 extract the matching entries (default: all)\n"
    "                                 into DIR (default: the current folder);\n"
    "                                 -o overwrites existing files without asking,\n"
    "                                 otherwise a terminal is asked and without one\n"
    "                                 existing files are kept and reported as skipped\n"
    "  inflate [--deflate64]          decode a raw Deflate stream from standard\n"
    "                                 input to standard output\n"
    "\n"
    "The password may also come from the environment variable ORVADE_ZIP_PASSWORD;\n"
    "on a terminal it is asked for without echo.\n"
    "Exit codes: 0 success, 1 one or more entries failed, were skipped or a MASK\n"
    "matched nothing, 2 bad command line or the archive could not be opened.\n";

}  // namespace

const char* ProgramUsage() { return kProgramUsage; }

const char* CommandUsage(const std::string& Command) {
  if (Command == "list") return kListUsage;
  if (Command == "test") return kTestUsage;
  if (Command == "extract") return kExtractUsage;
  if (Command == "inflate") return kInflateUsage;
  return kProgramUsage;
}

std::string VersionText() { return "orvade-zip, archive engine " + TAbUnZipper().Version(); }

bool IsHelpOption(const std::string& Arg) { return Arg == "--help" || Arg == "-h"; }

int PrintCommandHelp(const std::string& Command) {
  std::fputs(CommandUsage(Command), stdout);
  return 0;
}
