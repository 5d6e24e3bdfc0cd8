// atualizar-orvade: the update run without a window, for scripts and
// machines without a display. Prints each message box as "caption: text"
// (the finished box on standard output, every other box on standard error).
// Exit codes: 0 finished, 1 the run failed or is missing an input, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "updater/Edition.h"
#include "frontends/headless/TerminalQuestions.h"
#include "frontends/headless/HeadlessHost.h"
#include "updater/Messages.h"
#include "updater/UpdateRecovery.h"
#include "updater/UpdateRun.h"
#include "platform/Process.h"
// Made by the configure step: the publisher's key of this build, if any.
#include "orvade_publisher_key.h"
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "updater/WideText.h"
#else
#include <unistd.h>
#endif
#ifdef ORVADE_TEST_HOOKS
#include <csignal>

#include "transaction/UpdateTransaction.h"
#endif

namespace {

// The progress line is for a person at a terminal, never for a file or pipe.
bool OutputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

#ifdef _WIN32
// The console shows 8-bit text in its own (OEM) code page; the program's
// text is ANSI. The console's code page is put back when the program ends.
struct AnsiConsole {
  UINT previous = GetConsoleOutputCP();
  AnsiConsole() {
    if (previous) SetConsoleOutputCP(GetACP());
  }
  ~AnsiConsole() {
    if (previous) SetConsoleOutputCP(previous);
  }
};
#endif

void Usage(std::ostream& out) {
  out << "Usage: atualizar-orvade [--edicao local|estado] [--uf \"SP - 11\"] [--servidor HOST]\n"
         "\n"
         "Updates the ORVADE installation of this computer with the package file.zip\n"
         "that lies beside this program, like the atualizarOrvade window does.\n"
         "The passwords come from atualizarOrvade.ini beside this program.\n"
         "\n"
         "  --edicao local|estado  edition to update (default: local)\n"
         "  --uf ITEM              state edition: the state, as listed (e.g. \"SP - 11\")\n"
         "  --servidor HOST        state edition: IP or name of the PostgreSQL server\n"
         "  --help                 show this text\n";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  const AnsiConsole console;
#endif
  Edition edition = Edition::Local;
  std::string state, server;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&](const char* option) -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "atualizar-orvade: " << option << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      Usage(std::cout);
      return 0;
    } else if (arg == "--edicao") {
      const std::string value = next("--edicao");
      if (value == "local") {
        edition = Edition::Local;
      } else if (value == "estado") {
        edition = Edition::Estado;
      } else {
        std::cerr << "atualizar-orvade: --edicao must be local or estado\n";
        return 2;
      }
    } else if (arg == "--uf") {
      state = next("--uf");
      if (HeadlessHost::IndexOfState(state) < 0) {
        std::cerr << "atualizar-orvade: unknown state \"" << state << "\" (use the list's form, e.g. \"SP - 11\")\n";
        return 2;
      }
    } else if (arg == "--servidor") {
      server = next("--servidor");
    } else {
      std::cerr << "atualizar-orvade: unknown argument \"" << arg << "\" (see --help)\n";
      return 2;
    }
  }

#ifdef ORVADE_TEST_HOOKS
  // Test builds only: the process dies at the given step of the swap.
  if (const char* step = std::getenv("ORVADE_TEST_KILL_AT_STEP")) {
    const int killAt = std::atoi(step);
    SetSwapStepHook([killAt](int reached) {
      if (reached == killAt) std::raise(SIGKILL);
    });
  }
#endif
  InstallTerminalQuestions();
  HeadlessHost host(state, server, std::cout, std::cerr, OutputIsTerminal());
  try {
    if (!RecoverInterruptedUpdate(host, ProgramFolder())) return 1;
    UpdateRun run(host, ProgramFolder());
    run.tipoInstalacao = edition;
    run.publisherKey = CompiledPublisherKey();
    if (run.btnAtualizarClick() != RunOutcome::Finished) return 1;
    std::string counts = msg::ArquivosContados(run.FilesReplaced(), run.FilesAdded());
#ifdef _WIN32
    counts = MixedTextToAnsi(counts);  // as the boxes: ANSI on Windows
#endif
    std::cout << counts << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "atualizar-orvade: " << e.what() << std::endl;
    return 1;
  }
}
