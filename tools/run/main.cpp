// trombulato-run [options] MODULE -- COMMAND [ARGS...]: background music for any command, and a
// control channel through which the command reaches the player.

#include <cstdio>
#include <exception>
#include <string>

#include "tools/run/run_options.h"
#include "tools/run/run_session.h"

int main(int argc, char** argv) {
  using namespace trombulato::run;
  RunOptions options;
  std::string error;
  if (!ParseRunOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "trombulato-run: %s\nTry 'trombulato-run --help'.\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(RunUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("trombulato-run %s\n", TROMBULATO_VERSION);
    return 0;
  }
  try {
    return RunWithMusic(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trombulato-run: %s\n", e.what());
    return kExitFailed;
  }
}
