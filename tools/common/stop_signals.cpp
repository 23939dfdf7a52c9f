#include "tools/common/stop_signals.h"

#include <csignal>

namespace trombulato::tools {
namespace {

volatile std::sig_atomic_t caught = 0;

void Note(int signal) {
  caught = signal;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = &Note;
  sigemptyset(&action.sa_mask);
  // The handler is taken back by the first signal: the second one has the default action.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() {
  return caught;
}

const char* StopSignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

}  // namespace trombulato::tools
