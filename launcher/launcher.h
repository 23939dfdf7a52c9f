#pragma once
// The launcher's main sequence over its services: the player's control interface, the console and
// DOS. It runs the same in virtual time (tests) and in real time (the program).

#include "platform/console.h"
#include "platform/dos.h"
#include "player/control.h"

namespace trombulato {

struct LauncherExit {
  int exitCode = 0;
  // The error number of a console write that failed (0: every line was written). The sequence
  // ended at that write, and the exit code is this number.
  int writeError = 0;
};

// The fourteen steps, from the player's start-up to the exit code (the caller terminates with
// it). The services are started already; control has not been started up.
LauncherExit RunLauncher(PlayerControl& control, Console& console, Dos& dos);

}  // namespace trombulato
