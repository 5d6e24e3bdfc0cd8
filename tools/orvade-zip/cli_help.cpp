/*
 * Holds the usage texts as constant strings, picks one by command name and prints it on request.
 * PrintCommandHelp goes through CommandUsage, whose fallback means that a lookup never yields
 * null. The texts describe behaviour implemented elsewhere, such as the option parsing in
 * TakeSharedOptions, and nothing here checks that the two agree, so a change there has to be
 * carried over by hand. No state is kept between calls, and they may come in any order.
 */
#include "tools/orvade-zip/cli_help.h"

#include <cstdio>

#include "unzipper/AbUnzper.h"

namespace {

// The escape samples follow AppendCaret in cli_display.cpp: ESC is 0x1B, and 0x1B + 0x40 is 0x5B,
// the '['. For 0x9B, 0x80 is taken off first, which leaves 0x1B again, hence "M-^[".
const char kListUsage[] =
    "Usage: orvade-zip list [--json] ARCHIVE\n"
    "\n"
    "Lists the entries of ARCHIVE: size, packed size, method, date and time,\n"
    "CRC-32, whether encrypted, and the name. The archive's comment, if any,\n"
    "comes before the table, a line with the totals (size, packed size,\n"
    "files) after it. Control characters in names and in the comment are\n"
    "shown escaped (^[ for ESC, ^J for a line feed, ^? for DEL, M-^[ for the\n"
    "C1 control 0x9B). ARCHIVE must be a file, not standard input.\n"
    "  --json    one JSON object instead: {\"comment\": ..., \"entries\": [...]},\n"
    "            names and comment exact (JSON escapes)\n"
    "orvade-zip -l ARCHIVE (unzip's letter) is the same as list.\n";

// The password spellings and -v are those TakeSharedOptions accepts; the same lines stand in
// kExtractUsage, so both change together.
const char kTestUsage[] =
    "Usage: orvade-zip test [-v] [-p PASSWORD] ARCHIVE\n"
    "\n"
    "Decodes every entry of ARCHIVE without writing it and checks its CRC-32;\n"
    "prints a line for each entry that fails and \"N of M entries failed\" or\n"
    "\"M entries OK\" at the end. orvade-zip -t ARCHIVE is the same.\n"
    "  -p PASSWORD   password of encrypted entries (also -P PASSWORD,\n"
    "                -pPASSWORD, --password PASSWORD, --password=PASSWORD)\n"
    "  -v            add the engine's own text to each failure\n";

// The answers listed here must match ParseOverwriteAnswer, and the line without a terminal matches
// Mode::Keep, where ConfirmOverwrite counts a warning per kept file. "  inflating: " is the verb
// EndEntry prints for Deflate and Deflate64 entries; folders and other methods get a different
// one.
const char kExtractUsage[] =
    "Usage: orvade-zip extract [-o] [-q] [-v] [-p PASSWORD] [-d DIR] [-x MASK]... ARCHIVE [MASK...]\n"
    "\n"
    "Extracts the entries that match a MASK (default: all) and no -x MASK into\n"
    "DIR (default: the current folder), recreating their folders, and prints a\n"
    "line per entry put in place (\"  inflating: DIR/a.txt\"). DIR is made once\n"
    "ARCHIVE has been opened; folders made only for entries that then failed\n"
    "are removed again. A MASK that matches no entry, or a name that starts at\n"
    "the root (extracted below DIR), is a warning (exit code 1). When entries\n"
    "fail, \"N of M entries failed\" ends the output.\n"
    "  -d DIR        folder to extract into\n"
    "  -x MASK       leave out the entries that match MASK (may be repeated)\n"
    "  -p PASSWORD   password of encrypted entries (also -P PASSWORD,\n"
    "                -pPASSWORD, --password PASSWORD, --password=PASSWORD)\n"
    "  -o            overwrite existing files without asking\n"
    "  -q            no line per entry (on a terminal, a progress bar instead)\n"
    "  -v            add the engine's own text to each failure\n"
    "Existing files: without -o, on a terminal, orvade-zip asks for each one:\n"
    "[y]es, [n]o, [A]ll (this and every later one), [N]one (keep every one).\n"
    "Without a terminal the existing file is kept and reported as skipped\n"
    "(exit code 1).\n";

// A raw stream has no header that names its variant, so the caller has to tell Deflate64 apart
// with the option.
const char kInflateUsage[] =
    "Usage: orvade-zip inflate [--deflate64] < compressed > plain\n"
    "\n"
    "Decodes one raw Deflate (or Deflate64) stream from standard input to\n"
    "standard output.\n";

// The hash covers the whole file, so changing even one byte of ARCHIVE afterwards, its comment
// included, calls for a new signature.
const char kSignUsage[] =
    "Usage: orvade-zip sign --key PRIVATE.pem ARCHIVE\n"
    "\n"
    "Writes ARCHIVE.sig, the detached signature of ARCHIVE: ECDSA P-256 over\n"
    "SHA-256 of the whole file, DER-encoded. PRIVATE.pem is a P-256 private key\n"
    "(openssl ecparam -name prime256v1 -genkey -noout -out PRIVATE.pem).\n"
    "Updater programs built with the matching public key apply ARCHIVE only\n"
    "with this signature beside it. Linux only.\n";

// Exit code 1 is about the signature alone; a key or archive that cannot be opened gives 2, as
// kProgramUsage says.
const char kVerifyUsage[] =
    "Usage: orvade-zip verify --key PUBLIC.pem ARCHIVE\n"
    "\n"
    "Checks ARCHIVE.sig against ARCHIVE with the P-256 public key PUBLIC.pem\n"
    "(a PEM \"PUBLIC KEY\", as openssl ec -pubout writes it), as the updater\n"
    "programs built with that key do: exit code 0 when it matches, 1 when it\n"
    "does not or cannot be read.\n";

// Repeats the synopsis of each command text above, so a new option has to be added in both places.
// The environment variable counts only when no password option was given and its value is not
// empty.
const char kProgramUsage[] =
    "Usage: orvade-zip COMMAND [OPTIONS] ...\n"
    "       orvade-zip COMMAND --help | --help | --version\n"
    "\n"
    "Commands:\n"
    "  list [--json] ARCHIVE          list the entries, the comment and the totals\n"
    "                                 (also -l ARCHIVE)\n"
    "  test [-v] [-p PASSWORD] ARCHIVE\n"
    "                                 decode every entry and check its CRC-32\n"
    "                                 (also -t ARCHIVE)\n"
    "  extract [-o] [-q] [-v] [-p PASSWORD] [-d DIR] [-x MASK]... ARCHIVE [MASK...]\n"
    "                                 extract the matching entries (default: all)\n"
    "                                 into DIR (default: the current folder);\n"
    "                                 -o overwrites existing files without asking,\n"
    "                                 otherwise a terminal is asked and without one\n"
    "                                 existing files are kept and reported as skipped\n"
    "  inflate [--deflate64]          decode a raw Deflate stream from standard\n"
    "                                 input to standard output\n"
    "  sign --key PRIVATE.pem ARCHIVE write ARCHIVE.sig, the publisher's ECDSA P-256\n"
    "                                 signature of ARCHIVE (Linux only)\n"
    "  verify --key PUBLIC.pem ARCHIVE\n"
    "                                 check ARCHIVE.sig against ARCHIVE\n"
    "\n"
    "-P PASSWORD, -pPASSWORD and --password PASSWORD are the same as -p PASSWORD.\n"
    "The password may also come from the environment variable ORVADE_ZIP_PASSWORD;\n"
    "on a terminal it is asked for without echo.\n"
    "Names, comments and messages are shown with control characters escaped\n"
    "(^[ ESC, ^M CR, ^J LF, ^? DEL, M-^[ the C1 control 0x9B); list --json is exact.\n"
    "Exit codes: 0 success, 1 one or more entries failed, were skipped or a MASK\n"
    "matched nothing (verify: the signature does not match), 2 bad command line\n"
    "or the archive (or key) could not be opened.\n";

}  // namespace

const char* ProgramUsage() { return kProgramUsage; }

// Names are compared whole and case-sensitively: "List" or the short form "-l" gets the program's
// usage. The pointer refers to a constant of static lifetime, so the caller must not free it.
const char* CommandUsage(const std::string& Command) {
  if (Command == "list") return kListUsage;
  if (Command == "test") return kTestUsage;
  if (Command == "extract") return kExtractUsage;
  if (Command == "inflate") return kInflateUsage;
  if (Command == "sign") return kSignUsage;
  if (Command == "verify") return kVerifyUsage;
  return kProgramUsage;
}

// A temporary unzipper is made just to ask for the engine's version; it is given no archive and is
// gone once the text has been built.
std::string VersionText() { return "orvade-zip, archive engine " + TAbUnZipper().Version(); }

bool IsHelpOption(const std::string& Arg) { return Arg == "--help" || Arg == "-h"; }

// fputs adds no line break and interprets no '%', so each text has to end with its own "\n" and
// may hold any character. Requested help goes to stdout, whereas UsageError writes to stderr and
// returns 2.
int PrintCommandHelp(const std::string& Command) {
  std::fputs(CommandUsage(Command), stdout);
  return 0;
}
