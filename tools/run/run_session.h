#pragma once
// One run from start to end: the command looked for, the module read and its music started, the
// control channel opened, the wait, the command with the music through its whole run and the
// signals passed on to it, then the music stopped, the card reset and the terminal put back.

#include "tools/common/tool_streams.h"
#include "tools/run/run_options.h"

namespace trombulato::run {

using tools::kExitFailed;  // the music could not start
using tools::kExitUsage;

// The exit status: the command's, or why it could not run.
int RunWithMusic(const RunOptions& options, const tools::ToolStreams& io);

}  // namespace trombulato::run
