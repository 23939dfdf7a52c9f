/*
 * Sorts the command line into one of four outcomes by exact comparison, leaving it to the caller
 * to print, run or refuse, and holds the text for the help outcome.
 */
#include "launcher/arguments.h"

#include <string_view>

namespace trombulato {

// The header's extern declaration gives this const array external linkage; without that include it
// would be local to this file.
const char kUsageText[] =
    "Usage: trombulato\n"
    "Plays the module data001.dat from the current directory on the UltraSound card, waits\n"
    "four seconds and runs the program data002.dat there while the music goes on. The card's\n"
    "base port comes from ULTRASND (for example ULTRASND=220,1,1,7,5).\n"
    "\n"
    "Options:\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "The program takes no other arguments.\n"
    "\n"
    "Exit status:\n"
    "  0        after the closing line, whatever the module or the program did\n"
    "  2        an argument was given\n"
    "  errno    the screen could not be written: the system's error number (28 on a full\n"
    "           device, 32 when its reader has gone)\n"
    "  128+N    signal N ended the run early (SIGHUP 129, SIGINT 130, SIGQUIT 131, SIGTERM\n"
    "           143), after the music is stopped and the closing line written\n";

Invocation ParseArguments(int argc, const char* const* argv) {
  if (argc <= 1) return Invocation::kRun;
  // Refused unread, so "--help --version" is a usage error; past here argc is 2 and argv[1]
  // exists.
  if (argc > 2) return Invocation::kUsageError;
  const std::string_view a = argv[1];
  if (a == "--help") return Invocation::kHelp;
  if (a == "--version") return Invocation::kVersion;
  // An empty argument ("") ends here too.
  return Invocation::kUsageError;
}

}  // namespace trombulato
