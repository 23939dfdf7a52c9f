#pragma once
// The terminal while the monitor runs: keys unbuffered and not echoed, the view on the alternate
// screen with the cursor hidden. The destructor puts everything back, so every way out of the
// monitor that unwinds restores the terminal; Ctrl-C and termination requests are only noted
// (platform/stop_signals.h), and the monitor's loop turns the note into such a way out.

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace trombulato::play {

class Terminal {
 public:
  Terminal();  // takes the terminal over when standard input and output are terminals
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Waits up to `timeoutMs` for keys; returns the bytes read (none on a timeout or a signal).
  size_t ReadKeys(uint8_t* buffer, size_t capacity, int timeoutMs);
  // Draws the view from the top-left corner, each line cleared to its end.
  void Draw(const std::string& view);

  // Restores the terminal now (the destructor's work; safe to call twice).
  void Restore();

 private:
  bool raw_ = false;
  bool screen_ = false;
  termios saved_{};
};

}  // namespace trombulato::play
