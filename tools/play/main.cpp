// trombulato-play MODULE [--effects DIR]: plays a module in real time and shows the player's state.

#include <cstdio>
#include <exception>
#include <string>

#include "tools/play/play_options.h"
#include "tools/play/play_session.h"

int main(int argc, char** argv) {
  using namespace trombulato::play;
  PlayOptions options;
  std::string error;
  if (!ParsePlayOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "trombulato-play: %s\nTry 'trombulato-play --help'.\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(PlayUsage(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("trombulato-play %s\n", TROMBULATO_VERSION);
    return kExitOk;
  }
  // Caught here so that the terminal is restored while the stack unwinds.
  try {
    return RunMonitor(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trombulato-play: %s\n", e.what());
    return kExitFailed;
  }
}
