#pragma once
// The terminal's modes as they were before the command ran, put back after a command that a
// signal ended (it had no chance to restore what it changed, such as echo or line editing). A
// command that ends by itself leaves the terminal as it means to.

#include <termios.h>

namespace trombulato::run {

class TerminalState {
 public:
  // The modes of the first of standard input, output and error that is a terminal.
  void Save();
  // Only while this process group is the terminal's foreground: a background job that set them
  // would be stopped.
  void Restore();

 private:
  int fd_ = -1;
  termios saved_{};
};

}  // namespace trombulato::run
