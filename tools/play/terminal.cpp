/*
 * Puts the terminal into unbuffered, unechoed key input and a full-screen view, and back again.
 * The constructor records in raw_ and screen_ what it really changed, and Restore undoes just
 * that, so redirected input or output is left alone. ReadKeys leaves the waiting to poll, and Draw
 * builds the whole view before writing it.
 */
#include "tools/play/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace trombulato::play {
namespace {

void WriteAll(const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteAll(const std::string& text) {
  WriteAll(text.data(), text.size());
}

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeaveScreen[] = "\x1b[?25h\x1b[?1049l";

}  // namespace

Terminal::Terminal() {
  if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved_) == 0) {
    termios raw = saved_;
    // Keys one by one, not echoed; signals (Ctrl-C) stay on.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With both at 0 a read returns at once with whatever is there; the timeout belongs to poll in
    // ReadKeys.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
  }
  if (isatty(STDOUT_FILENO) == 1) {
    WriteAll(kEnterScreen, sizeof kEnterScreen - 1);
    screen_ = true;
  }
}

Terminal::~Terminal() {
  Restore();
}

void Terminal::Restore() {
  if (screen_) {
    WriteAll(kLeaveScreen, sizeof kLeaveScreen - 1);
    screen_ = false;
  }
  if (raw_) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    raw_ = false;
  }
}

size_t Terminal::ReadKeys(uint8_t* buffer, size_t capacity, int timeoutMs) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, timeoutMs) <= 0 || (in.revents & POLLIN) == 0) {
    // A closed input (POLLHUP) would wake the loop at once every time: wait out the period.
    if (in.revents != 0) poll(nullptr, 0, timeoutMs);
    return 0;
  }
  const ssize_t n = read(STDIN_FILENO, buffer, capacity);
  if (n <= 0) {
    // An input at its end can poll as readable yet give no bytes, so this pause keeps a calling
    // loop from spinning.
    poll(nullptr, 0, timeoutMs);
    return 0;
  }
  return static_cast<size_t>(n);
}

void Terminal::Draw(const std::string& view) {
  // Going home without clearing first avoids flicker: old text is overwritten and each line's rest
  // erased.
  std::string out = "\x1b[H";
  size_t start = 0;
  while (start < view.size()) {
    size_t end = view.find('\n', start);
    if (end == std::string::npos) end = view.size();
    out.append(view, start, end - start);
    out += "\x1b[K\r\n";
    start = end + 1;
  }
  out += "\x1b[J";  // nothing of a longer earlier view stays below
  WriteAll(out);
}

}  // namespace trombulato::play
