#pragma once
// trombulato-run's command, from its words to its exit status: the command line, --help and
// --version, and the run with its music.

#include "tools/common/tool_streams.h"

namespace trombulato::run {

int RunCommand(int argc, const char* const* argv, const tools::ToolStreams& io);

}  // namespace trombulato::run
