// trombulato: the launcher on the host. It wires the sequence to the real services: the emulated
// PC with the software card installed at the port "ULTRASND" names, the sound device (or, without
// one, the pacing clock), DOS on the host and the terminal.

#include <cstdio>
#include <cstring>
#include <string>

#include "host/output.h"
#include "host/signals.h"
#include "launcher/arguments.h"
#include "launcher/launcher.h"
#include "platform/audio/realtime_driver.h"
#include "platform/gf1/gf1.h"
#include "platform/host_console.h"
#include "platform/host_dos.h"
#include "platform/installed_pc.h"
#include "platform/pc.h"

#ifndef TROMBULATO_VERSION
#define TROMBULATO_VERSION "unknown"
#endif

namespace {

int Launch() {
  using namespace trombulato;
  // Before the sound device starts. A stop signal from outside (Ctrl-C, Ctrl-\, kill, a hang-up)
  // ends the four-second wait early or is passed on to the child, which is awaited; then the
  // sequence closes as always and the program ends with 128 + the signal's number. A second one
  // ends it at once, the child with it.
  CatchStopSignals(FurtherStopSignal::kEndsAtOnce);
  HostDos dos;
  InstalledPc installed(dos);
  EmulatedPc& pc = installed.pc;
  Gf1Card& card = installed.card;
  // The machine's clock runs from here on, on the sound device's thread or the pacing thread.
  RealTimeDriver driver(pc, card);
  driver.Start();
  HostConsole console;
  PlayerControl control(pc.bus(), pc, dos);

  const LauncherExit exit = RunLauncher(control, console, dos);

  driver.Stop();
  if (exit.writeError != 0) {
    std::fprintf(stderr, "trombulato: writing to the screen failed: %s (error %d)\n",
                 std::strerror(exit.writeError), exit.writeError);
  }
  dos.Terminate(StopSignalExitCode(exit.exitCode));
}

// The help or the version: exit status 0, or, as for the screen, the system's error number.
int Print(const std::string& text) {
  const int error = trombulato::WriteAndFlush(stdout, text);
  if (error != 0) {
    std::fprintf(stderr, "trombulato: writing to the screen failed: %s (error %d)\n",
                 std::strerror(error), error);
  }
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  switch (trombulato::ParseArguments(argc, argv)) {
    case trombulato::Invocation::kRun: return Launch();
    case trombulato::Invocation::kHelp: return Print(trombulato::kUsageText);
    case trombulato::Invocation::kVersion:
      return Print(std::string("trombulato ") + TROMBULATO_VERSION + "\n");
    case trombulato::Invocation::kUsageError: break;
  }
  std::fprintf(stderr,
               "trombulato: unexpected argument \"%s\"; the program takes none\n"
               "Try 'trombulato --help'.\n",
               argc > 1 ? argv[1] : "");
  return 2;
}
