#pragma once
// trombulato-make-demo's command: [FOLDER], --help, --version; the demo module and child written.

#include "tools/common/tool_streams.h"

namespace trombulato::demo {

int MakeDemoCommand(int argc, const char* const* argv, const tools::ToolStreams& io);

}  // namespace trombulato::demo
