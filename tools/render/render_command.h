#pragma once
// trombulato-render's command, from its words to its exit status: the command line, --help and
// --version, --info, or the renders it asks for. Its main adds only what belongs to the process
// (the signals).

#include "tools/common/tool_streams.h"

namespace trombulato::render {

int RenderCommand(int argc, const char* const* argv, const tools::ToolStreams& io);

}  // namespace trombulato::render
