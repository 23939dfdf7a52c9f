#include "launcher/arguments.h"

#include <string_view>

namespace trombulato {

const char kUsageText[] =
    "usage: trombulato\n"
    "Plays the module data001.dat from the current directory on the UltraSound card, waits four\n"
    "seconds and runs the program data002.dat there while the music goes on. The card's base\n"
    "port comes from ULTRASND (for example ULTRASND=220,1,1,7,5). The program takes no\n"
    "arguments besides --help and --version.\n"
    "\n"
    "Exit status: 0 after the closing line, whatever the module or the program did; the\n"
    "system's error number when the screen cannot be written (28 on a full device, 32 when\n"
    "its reader has gone); 128 + N when signal N (SIGHUP 129, SIGINT 130, SIGQUIT 131, SIGTERM\n"
    "143) ended the run early, after the music is stopped and the closing line written; 2 for\n"
    "an argument.\n";

Invocation ParseArguments(int argc, const char* const* argv) {
  if (argc <= 1) return Invocation::kRun;
  if (argc > 2) return Invocation::kUsageError;
  const std::string_view a = argv[1];
  if (a == "--help") return Invocation::kHelp;
  if (a == "--version") return Invocation::kVersion;
  return Invocation::kUsageError;
}

}  // namespace trombulato
