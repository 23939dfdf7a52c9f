#include "platform/host_console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/output.h"
#include "host/signals.h"

namespace trombulato {

HostConsole::HostConsole(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

// The line end is the host's own: a terminal turns "\n" into carriage return and line feed by
// itself, and a captured run reads as ordinary text.
int HostConsole::WriteLine(std::string_view cp437) {
  return Send(Cp437ToUtf8(cp437) + '\n');
}

int HostConsole::WriteLineEnd() {
  return Send("\n");
}

void HostConsole::ClearScreen() {
  if (!terminal_) return;
  Send("\x1b[H\x1b[2J");  // cursor home, erase the display; no output check follows a clear
}

// Ends early once a stop signal has come, whichever thread it reached.
void HostConsole::Wait(uint32_t milliseconds) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  const int stop = SignalDescriptor();
  if (stop < 0) {
    std::this_thread::sleep_until(until);
    return;
  }
  while (StopSignalCaught() == 0) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout = {time_t(ns / 1000000000), long(ns % 1000000000)};
    pollfd wake{stop, POLLIN, 0};
    ppoll(&wake, 1, &timeout, nullptr);
  }
}

int HostConsole::Send(const std::string& bytes) {
  // A reader that went away must show up as a write error (EPIPE), not end the program by its
  // signal.
  const PipeSignalHeld held;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace trombulato
