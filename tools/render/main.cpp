// trombulato-render MODULE... -o OUT [options]: tracker modules to sound files, in virtual time;
// --info tells what a module holds.

#include <csignal>

#include "host/signals.h"
#include "tools/render/render_command.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output is a failed write, reported, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // A first stop signal ends the render with its files complete; a second ends it at once.
  trombulato::CatchStopSignals(trombulato::FurtherStopSignal::kEndsAtOnce);
  return trombulato::render::RenderCommand(argc, argv, {"trombulato-render"});
}
