#pragma once
// The terminal player from start to end: the emulated PC on the sound device's clock (or the pacing
// clock when there is none), the effect bank filled from the effects folder, the modules of the
// playlist one after the other through the control interface, and the screen with its keys (or,
// without a terminal, a line for each module).

#include "tools/common/tool_streams.h"
#include "tools/play/play_options.h"

namespace trombulato::play {

using tools::kExitFailed;  // no module played, or the effects folder could not be used
using tools::kExitOk;
using tools::kExitUsage;

// The exit status; 128 + the signal's number when SIGINT, SIGTERM or SIGHUP ended it. The screen
// is taken only when the output stream is the terminal.
int RunPlayer(const PlayOptions& options, const tools::ToolStreams& io);

}  // namespace trombulato::play
