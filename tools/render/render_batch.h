#pragma once
// The renders a command asks for: one module to a file (or to standard output), or several into
// a folder, one file each named after its module. Every module is tried; a line per module and a
// summary tell how it went when there are several.

#include <vector>

#include "tools/render/render_options.h"
#include "tools/render/render_session.h"

namespace trombulato::render {

// The jobs, or an exit code after a message (a usage error, a folder that cannot be made).
int PlanJobs(const RenderOptions& options, std::vector<RenderJob>* jobs,
             const tools::ToolStreams& io);
// The exit code: 0 when all were rendered, 1 when any failed, 128 + a signal that stopped it.
// Several jobs run up to options.jobs at once (0: as many as the cores the process may use).
int RunJobs(const std::vector<RenderJob>& jobs, const RenderOptions& options,
            const tools::ToolStreams& io);

}  // namespace trombulato::render
