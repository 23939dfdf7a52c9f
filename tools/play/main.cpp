// trombulato-play MODULE... [options]: plays modules one after the other in real time and shows
// what the system's player is doing.

#include <clocale>

#include "host/signals.h"
#include "tools/play/play_command.h"

int main(int argc, char** argv) {
  // The terminal's character set decides between Unicode and ASCII on the screen.
  std::setlocale(LC_ALL, "");
  // Ctrl-C, SIGTERM and SIGHUP end the run through its closing steps (the terminal restored), and
  // are taken before any library could take them (the sound device tells SDL to install none).
  // A second one is noted like the first: the screen's loop looks at least every 40 ms, and
  // ending at once would leave the terminal raw.
  trombulato::CatchStopSignals(trombulato::FurtherStopSignal::kNoted);
  return trombulato::play::PlayCommand(argc, argv, {"trombulato-play"});
}
