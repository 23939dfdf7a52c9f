#pragma once
// trombulato-play's command, from its words to its exit status: the command line, --help and
// --version, and the playlist played. Its main adds only what belongs to the process (the locale
// and the signals).

#include "tools/common/tool_streams.h"

namespace trombulato::play {

int PlayCommand(int argc, const char* const* argv, const tools::ToolStreams& io);

}  // namespace trombulato::play
