#include "tools/render/render_command.h"

#include <string>
#include <vector>

#include "tools/common/rig.h"
#include "tools/render/info_command.h"
#include "tools/render/render_batch.h"
#include "tools/render/render_options.h"
#include "tools/render/render_session.h"
#include "tools/render/sample_export.h"

namespace trombulato::render {
namespace {

int Render(const RenderOptions& options, const tools::ToolStreams& io) {
  if (options.info) return RunInfo(options, io);
  if (!options.extractFolder.empty()) {
    return ExtractSamples(options.extractFolder, options.modules[0], options.force, io);
  }

  std::vector<RenderJob> jobs;
  if (const int status = PlanJobs(options, &jobs, io); status != kExitOk) return status;
  if (const std::string notice = tools::PortNoticeOf(options.playback); !notice.empty()) {
    io.Note(notice);
  }
  return RunJobs(jobs, options, io);
}

}  // namespace

int RenderCommand(int argc, const char* const* argv, const tools::ToolStreams& io) {
  RenderOptions options;
  std::string error;
  const bool parsed = ParseRenderOptions(argc, argv, &options, &error);
  if (const auto status =
          tools::AnswerFirst(io, parsed, error, options.help, options.version, RenderUsage())) {
    return *status;
  }
  // What the command says from here on follows -q and -v.
  const tools::ToolStreams say = io.Following(options.verbosity);
  return Render(options, say);
}

}  // namespace trombulato::render
