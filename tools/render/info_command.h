#pragma once
// --info: each module read, recognised and measured, and its report printed; no sound.

#include "tools/common/tool_streams.h"
#include "tools/render/render_options.h"

namespace trombulato::render {

// The exit code: 0 when every module was reported, 1 when any was not (after all were tried).
int RunInfo(const RenderOptions& options, const tools::ToolStreams& io);

}  // namespace trombulato::render
