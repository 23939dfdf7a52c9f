#pragma once
// The monitor from start to end: the emulated PC on the sound device's clock (or the pacing
// clock), the player driven through its control interface, the effect bank filled from the
// effects folder, and the terminal view with its keys.

#include "tools/play/play_options.h"

namespace trombulato::play {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the module did not load, or the effects folder is missing
constexpr int kExitUsage = 2;
// Ended by a signal (Ctrl-C, SIGTERM, SIGHUP): 128 + its number, with the terminal restored.

int RunMonitor(const PlayOptions& options);

}  // namespace trombulato::play
