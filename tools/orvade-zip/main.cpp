// orvade-zip: command-line front end of the archive engine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/FileSystem.h"

#include "tools/orvade-zip/Commands.h"
#include "tools/orvade-zip/cli_display.h"
#include "tools/orvade-zip/cli_help.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
};

const Command kCommands[] = {
    {"list", RunList},
    {"test", RunTest},
    {"extract", RunExtract},
    {"inflate", RunInflate},
    {"sign", RunSign},
    {"verify", RunVerify},
    // unzip's letters for its listing and testing modes.
    {"-l", RunList},
    {"-t", RunTest},
};

// One line for a command that does not exist. unzip's habits (options
// first, or the archive alone, both meaning extract) get the command line
// that does it.
void ReportUnknownCommand(int argc, char** argv) {
  std::string suggestion = "orvade-zip extract";
  for (int i = 1; i < argc; ++i) suggestion += std::string(" ") + argv[i];
  const std::string first = argv[1];
  const bool unzipHabit = (!first.empty() && first[0] == '-') || FileExists(ExpandFileName(first));
  std::string line = "unknown command '" + first + "'";
  line += unzipHabit ? "; to extract, try: " + suggestion
                     : " (commands: list, test, extract, inflate, sign, verify; see orvade-zip --help)";
  std::fprintf(stderr, "orvade-zip: %s\n", Printable(line).c_str());
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // Without TZ the C library looks at /etc/localtime again on every local
  // time conversion (once per extracted file, for its date); naming that same
  // zone file explicitly lets it read the file once.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
#endif
  if (argc < 2) {
    std::fputs(ProgramUsage(), stderr);
    return 2;
  }
  if (IsHelpOption(argv[1]) || std::strcmp(argv[1], "help") == 0) {
    // "orvade-zip help extract" is the same as "orvade-zip extract --help".
    std::fputs(argc > 2 ? CommandUsage(argv[2]) : ProgramUsage(), stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
    std::printf("%s\n", VersionText().c_str());
    return 0;
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
  }
  ReportUnknownCommand(argc, argv);
  return 2;
}
