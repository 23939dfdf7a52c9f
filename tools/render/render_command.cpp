#include "tools/render/render_command.h"

#include <string>
#include <vector>

#include "tools/common/rig.h"
#include "tools/render/info_command.h"
#include "tools/render/render_batch.h"
#include "tools/render/render_options.h"
#include "tools/render/render_session.h"

namespace trombulato::render {

int RenderCommand(int argc, const char* const* argv, const tools::ToolStreams& io) {
  RenderOptions options;
  std::string error;
  if (!ParseRenderOptions(argc, argv, &options, &error)) return io.Usage(error);
  if (options.help) return io.Print(RenderUsage());
  if (options.version) return io.Print(std::string(io.program) + " " + TROMBULATO_VERSION + "\n");
  if (options.info) return RunInfo(options, io);

  std::vector<RenderJob> jobs;
  if (const int status = PlanJobs(options, &jobs, io); status != kExitOk) return status;
  if (const std::string notice = tools::PortNoticeOf(options.playback); !notice.empty()) {
    io.Complain(notice);
  }
  return RunJobs(jobs, options, io);
}

}  // namespace trombulato::render
