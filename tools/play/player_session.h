#pragma once
// The player from start to end: the emulated PC on the sound device's clock (or the pacing clock
// when there is none), the effect bank filled from the effects folder, the modules of the
// playlist one after the other through the control interface, and the screen with its keys (or,
// without a terminal, a line for each module).

#include "tools/play/play_options.h"

namespace trombulato::play {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // no module played, or the effects folder could not be used
constexpr int kExitUsage = 2;

// The exit status; 128 + the signal's number when SIGINT, SIGTERM or SIGHUP ended it.
int RunPlayer(const PlayOptions& options);

}  // namespace trombulato::play
