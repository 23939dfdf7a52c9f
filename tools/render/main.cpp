// trombulato-render MODULE... -o OUT [options]: tracker modules to sound files, in virtual time;
// --info tells what a module holds.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/signals.h"
#include "tools/common/rig.h"
#include "tools/render/info_command.h"
#include "tools/render/render_batch.h"
#include "tools/render/render_options.h"
#include "tools/render/render_session.h"

int main(int argc, char** argv) {
  using namespace trombulato::render;
  RenderOptions options;
  std::string error;
  if (!ParseRenderOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "trombulato-render: %s\nTry 'trombulato-render --help'.\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(RenderUsage().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("trombulato-render %s\n", TROMBULATO_VERSION);
    return kExitOk;
  }
  // A closed pipe on standard output is a failed write, reported, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // A first stop signal ends the render with its files complete; a second ends it at once.
  trombulato::CatchStopSignals(trombulato::FurtherStopSignal::kEndsAtOnce);
  if (options.info) return RunInfo(options);

  std::vector<RenderJob> jobs;
  if (const int status = PlanJobs(options, &jobs); status != kExitOk) return status;
  if (const std::string notice = trombulato::tools::PortNoticeOf(options.playback);
      !notice.empty()) {
    std::fprintf(stderr, "trombulato-render: %s\n", notice.c_str());
  }
  return RunJobs(jobs, options);
}
