// trombulato-play MODULE... [options]: plays modules one after the other in real time and shows
// what the player is doing.

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "host/signals.h"
#include "tools/play/play_options.h"
#include "tools/play/player_session.h"

int main(int argc, char** argv) {
  using namespace trombulato::play;
  // The terminal's character set decides between Unicode and ASCII on the screen.
  std::setlocale(LC_ALL, "");
  PlayOptions options;
  std::string error;
  if (!ParsePlayOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "trombulato-play: %s\nTry 'trombulato-play --help'.\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(PlayUsage().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("trombulato-play %s\n", TROMBULATO_VERSION);
    return kExitOk;
  }
  // Ctrl-C, SIGTERM and SIGHUP end the run through its closing steps (the terminal restored), and
  // are taken before any library could take them (the sound device tells SDL to install none).
  // A second one is noted like the first: the screen's loop looks at least every 40 ms, and
  // ending at once would leave the terminal raw.
  trombulato::CatchStopSignals(trombulato::FurtherStopSignal::kNoted);
  // Caught here so that the terminal is restored while the stack unwinds.
  try {
    return RunPlayer(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trombulato-play: %s\n", e.what());
    return kExitFailed;
  }
}
