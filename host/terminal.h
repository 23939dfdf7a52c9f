#pragma once
// The program's terminal: its modes, saved before a child runs and put back after a child that a
// signal ended (it had no chance to restore what it changed, such as echo or line editing), and
// which process group has its foreground. A child that ends by itself leaves the terminal as it
// means to.

#include <sys/types.h>
#include <termios.h>

namespace trombulato {

class TerminalModes {
 public:
  // The modes of the first of standard input, output and error that is a terminal.
  void Save();
  // Only while this program's process group has the terminal's foreground: a background job
  // that set them would be stopped.
  void Restore();

 private:
  int fd_ = -1;
  termios saved_{};
};

// The first of standard input, output and error that is this program's controlling terminal
// with this program's process group in its foreground; -1 when there is none.
int ForegroundTerminal();
// Puts `group` in the foreground of `terminal`, also from the background (SIGTTOU is held off
// for it). False when the system refuses (the group has ended, or belongs to another session).
bool GiveForeground(int terminal, pid_t group);

}  // namespace trombulato
