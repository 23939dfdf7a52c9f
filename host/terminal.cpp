#include "host/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace trombulato {

void TerminalModes::Save() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && tcgetattr(fd, &saved_) == 0) {
      fd_ = fd;
      return;
    }
  }
}

void TerminalModes::Restore() {
  if (fd_ < 0 || tcgetpgrp(fd_) != getpgrp()) return;
  // At once: waiting for the output to drain would wait for ever on a terminal nobody reads.
  tcsetattr(fd_, TCSANOW, &saved_);
}

int ForegroundTerminal() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && tcgetsid(fd) == getsid(0) && tcgetpgrp(fd) == getpgrp()) return fd;
  }
  return -1;
}

bool GiveForeground(int terminal, pid_t group) {
  sigset_t hold;
  sigset_t before;
  sigemptyset(&hold);
  sigaddset(&hold, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &hold, &before);
  const bool given = tcsetpgrp(terminal, group) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return given;
}

}  // namespace trombulato
