#include "tools/run/terminal_state.h"

#include <unistd.h>

#include <initializer_list>

namespace trombulato::run {

void TerminalState::Save() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && tcgetattr(fd, &saved_) == 0) {
      fd_ = fd;
      return;
    }
  }
}

void TerminalState::Restore() {
  if (fd_ < 0 || tcgetpgrp(fd_) != getpgrp()) return;
  // At once: waiting for the output to drain would wait for ever on a terminal nobody reads.
  tcsetattr(fd_, TCSANOW, &saved_);
}

}  // namespace trombulato::run
