#pragma once
// The signals a wrapper answers, turned into reads for its event loop: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT (each unless it was ignored when the program started, as a shell leaves them for a
// background job) and SIGCHLD are caught and written to a pipe, with whether a process sent
// the signal or the terminal did. The terminal sends its signals to the whole foreground process
// group, so a command in that group has had the terminal's signal already.

#include <csignal>

namespace trombulato::run {

struct CaughtSignal {
  int signal = 0;
  bool fromTerminal = false;  // the kernel sent it (a key on the terminal, or its hang-up)
};

class SignalRelay {
 public:
  SignalRelay() = default;
  ~SignalRelay();  // the signals' dispositions as they were
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;

  // Once per process. False when the pipe cannot be made.
  bool Install();
  // Readable when a signal was caught.
  int fd() const { return readFd_; }
  // The next caught signal; false when none waits.
  bool Next(CaughtSignal* caught);

  // Whether the signal is one that is passed on (it was not ignored at the start).
  bool Relays(int signal) const;

 private:
  int readFd_ = -1;
  bool installed_ = false;
  struct sigaction before_[4] = {};
  bool relayed_[4] = {};
  struct sigaction beforeChild_ = {};
};

}  // namespace trombulato::run
