// trombulato-render MODULE -o OUT [options]: a tracker module to a sound file, in virtual time.

#include <csignal>
#include <cstdio>
#include <string>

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
    std::fputs(RenderUsage(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("trombulato-render %s\n", TROMBULATO_VERSION);
    return kExitOk;
  }
  // A closed pipe on standard output is a failed write, reported, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  return RunRender(options);
}
