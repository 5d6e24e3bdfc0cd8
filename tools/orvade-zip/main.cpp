// orvade-zip: command-line front end of the archive engine.
#include <cstdio>
#include <cstring>

#include "tools/orvade-zip/Commands.h"

namespace {

const char kUsage[] =
    "Usage: orvade-zip COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  list [--json] ARCHIVE          list the entries of an archive\n"
    "  test [-p PASSWORD] ARCHIVE     decode every entry and check its CRC-32\n"
    "  extract [-p PASSWORD] [-d DIR] [-x MASK]... ARCHIVE [MASK...]\n"
    "                                 extract the matching entries (default \"*.*\")\n"
    "                                 into DIR (default: the current folder)\n"
    "  inflate [--deflate64]          decode a raw Deflate stream from standard\n"
    "                                 input to standard output\n"
    "\n"
    "The password may also come from the environment variable ORVADE_ZIP_PASSWORD;\n"
    "on a terminal it is asked for without echo.\n"
    "Exit codes: 0 success, 1 one or more entries failed, 2 bad command line or\n"
    "the archive could not be opened.\n";

struct Command {
  const char* name;
  int (*run)(int, char**);
};

const Command kCommands[] = {
    {"list", RunList},
    {"test", RunTest},
    {"extract", RunExtract},
    {"inflate", RunInflate},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "orvade-zip: unknown command '%s'\n\n%s", argv[1], kUsage);
  return 2;
}
