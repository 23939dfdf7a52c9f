#pragma once
// The console on the host: lines go to standard output as UTF-8, the screen is cleared with the
// terminal's escape sequence (only when standard output is a terminal, so a captured run holds
// just the text), and the wait runs on the wall clock.

#include "platform/console.h"

namespace trombulato {

class HostConsole : public Console {
 public:
  // fd: the output channel, standard output by default.
  explicit HostConsole(int fd = 1);

  int WriteLine(std::string_view cp437) override;
  int WriteLineEnd() override;
  void ClearScreen() override;
  void Wait(uint32_t milliseconds) override;

 private:
  int Send(const std::string& bytes);

  int fd_;
  bool terminal_;
};

}  // namespace trombulato
