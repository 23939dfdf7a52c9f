#include "tools/play/screen.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace trombulato::play {
namespace {

// The terminal database's colour numbers.
constexpr int kRed = 1;
constexpr int kGreen = 2;
constexpr int kYellow = 3;
constexpr int kCyan = 6;

// How long the rest of a key's escape sequence may take to come (a terminal over a network may
// be slow); only a lone Esc waits that long, and the player has no use for it.
constexpr int kEscapeDelayMs = 100;

// The database's padding, $<5> or $<2*/>, asks a slow hardware terminal for a pause after the
// string; it is no text to send. A terminal of today needs no pause, so it is left out.
std::string WithoutPadding(std::string s) {
  for (size_t at = s.find("$<"); at != std::string::npos; at = s.find("$<", at)) {
    const size_t end = s.find('>', at);
    if (end == std::string::npos || s.find_first_not_of("0123456789.*/", at + 2) != end ||
        end == at + 2) {
      at += 2;
      continue;
    }
    s.erase(at, end + 1 - at);
  }
  return s;
}

// A capability of the terminal database, or "" when the terminal has none.
std::string Capability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return s == nullptr || s == reinterpret_cast<const char*>(-1) ? std::string() : WithoutPadding(s);
}

// A parameterized capability with its parameters filled in (tparm is slow: every string the
// screen writes is made once, when the terminal or its size is taken). The capabilities come
// without their padding already.
std::string Filled(const std::string& capability, int a, int b = 0) {
  if (capability.empty()) return {};
  const char* s = tiparm(capability.c_str(), a, b);
  return s == nullptr ? std::string() : std::string(s);
}

// https://no-color.org: a NO_COLOR that is set and not empty asks for no colour.
bool ColourRefused() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

bool WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The terminal's own strings, looked up once.
struct Screen::Terminal {
  termios saved{};
  termios raw{};
  std::string enter;  // the alternate screen, the keypad's mode, the cursor hidden
  std::string leave;  // and back
  std::string clear;
  std::string clearToEnd;  // of the line
  std::string cursorAddress;
  std::string scrollRegion;
  std::string scrollUp;  // one line, at the region's bottom
  std::string styles[static_cast<int>(Style::kBar) + 1];
  // Left, right, up, down, F1 to F8 and Shift+F1 to Shift+F8 as the database names them.
  std::string keys[20];
  std::vector<std::string> rows;  // the cursor put at column 0 of each row
  std::string pending;            // keys read and not yet taken
};

namespace {

// Ctrl-Z and fg. The shell puts its own modes on the terminal while the player is stopped and
// does not give the player's back, so the player leaves its screen before it stops and takes the
// terminal again when it goes on (SIGCONT, also after a kill -STOP), drawing the whole frame anew.
// The handlers reach the screen through this one pointer, set while a screen is up; they call
// only what is safe in a signal handler.
Screen::Terminal* suspendable = nullptr;
volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t continued = 0;
struct sigaction stopAction {};  // as they were before the screen
struct sigaction continueAction {};

void WriteRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The modes first: in the background this stops the player again (SIGTTOU) before anything is
// written over the shell's screen, until fg.
void TakeTerminalAgain(Screen::Terminal& t) {
  tcsetattr(STDIN_FILENO, TCSANOW, &t.raw);
  WriteRaw(t.enter);
  continued = 1;
}

void OnStop(int) {
  const int savedErrno = errno;
  Screen::Terminal* t = suspendable;
  stopping = 1;
  if (t != nullptr) {
    WriteRaw(t->leave);
    tcsetattr(STDIN_FILENO, TCSANOW, &t->saved);
  }
  // Stopped as the signal's own action stops, so that the shell sees a stopped job (a process
  // group that no shell controls is not stopped and goes on at once).
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  struct sigaction again {};
  again.sa_handler = OnStop;
  sigemptyset(&again.sa_mask);
  again.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &again, nullptr);
  if (t != nullptr) TakeTerminalAgain(*t);
  stopping = 0;
  errno = savedErrno;
}

// Also after a stop that was not the player's own (kill -STOP); after its own, the stop handler
// takes the terminal back.
void OnContinue(int) {
  const int savedErrno = errno;
  if (Screen::Terminal* t = suspendable; t != nullptr && stopping == 0) TakeTerminalAgain(*t);
  errno = savedErrno;
}

void CatchSuspend(Screen::Terminal* t) {
  suspendable = t;
  struct sigaction a {};
  sigemptyset(&a.sa_mask);
  a.sa_flags = SA_RESTART;
  a.sa_handler = OnStop;
  sigaction(SIGTSTP, &a, &stopAction);
  a.sa_handler = OnContinue;
  sigaction(SIGCONT, &a, &continueAction);
}

void ReleaseSuspend() {
  sigaction(SIGTSTP, &stopAction, nullptr);
  sigaction(SIGCONT, &continueAction, nullptr);
  suspendable = nullptr;
}

}  // namespace

bool Screen::Available() {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return false;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return false;
  // Asked quietly: an unknown type gives a status, not a complaint on standard error.
  int status = 0;
  if (setupterm(type, STDOUT_FILENO, &status) != 0) return false;
  // A screen needs at least the cursor put anywhere and the screen cleared.
  const bool usable = !Capability("cup").empty() && !Capability("clear").empty();
  del_curterm(cur_term);
  return usable;
}

Screen::Screen() : terminal_(std::make_unique<Terminal>()) {
  Terminal& t = *terminal_;
  int status = 0;
  if (setupterm(std::getenv("TERM"), STDOUT_FILENO, &status) != 0) return;
  if (tcgetattr(STDIN_FILENO, &t.saved) != 0) return;
  termios& raw = t.raw;
  raw = t.saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // keys one by one; Ctrl-C stays a signal
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  ready_ = true;
  unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  t.enter = Capability("smcup") + Capability("smkx") + Capability("civis");
  t.leave = Capability("sgr0") + Capability("cnorm") + Capability("rmkx") + Capability("rmcup");
  t.clear = Capability("clear");
  t.clearToEnd = Capability("el");
  t.cursorAddress = Capability("cup");
  t.scrollRegion = Capability("csr");
  t.scrollUp = Capability("ind");
  const char* keyNames[20] = {"kcub1", "kcuf1", "kcuu1", "kcud1", "kf1",  "kf2",  "kf3",
                              "kf4",   "kf5",   "kf6",   "kf7",   "kf8",  "kf13", "kf14",
                              "kf15",  "kf16",  "kf17",  "kf18",  "kf19", "kf20"};
  for (int i = 0; i < 20; ++i) t.keys[i] = Capability(keyNames[i]);

  const std::string plain = Capability("sgr0");
  const std::string bold = Capability("bold");
  const std::string dim = Capability("dim");
  const std::string reverse = Capability("rev");
  const std::string foreground = Capability("setaf");
  colour_ = !ColourRefused() && !foreground.empty() && tigetnum(const_cast<char*>("colors")) >= 8;
  // A colour where the terminal has them, the plain attributes where not.
  const auto colour = [&](int c, const std::string& otherwise) {
    return colour_ ? Filled(foreground, c) : otherwise;
  };
  const auto at = [&](Style s) -> std::string& { return t.styles[static_cast<int>(s)]; };
  at(Style::kPlain) = plain;
  at(Style::kStrong) = plain + bold;
  at(Style::kDim) = plain + dim;
  at(Style::kNote) = plain + colour(kCyan, "");
  at(Style::kSample) = plain + colour(kGreen, "");
  at(Style::kEffect) = plain + colour(kYellow, "");
  at(Style::kCurrentRow) = plain + reverse + bold;
  at(Style::kWarning) = plain + bold + colour(kRed, "");
  at(Style::kBar) = plain + colour(kGreen, "");

  // A terminal that wraps at once when its last column is written would scroll when the bottom
  // line is full: it is given one column less.
  const bool wrapsAtOnce =
      tigetflag(const_cast<char*>("am")) == 1 && tigetflag(const_cast<char*>("xenl")) != 1;
  spareColumn_ = wrapsAtOnce ? 1 : 0;
  TakeSize();
  t.enter += t.clear;
  CatchSuspend(&t);
  WriteAll(t.enter);
}

Screen::~Screen() {
  Restore();
}

void Screen::Restore() {
  if (!ready_) return;
  ReleaseSuspend();
  WriteAll(terminal_->leave);
  tcsetattr(STDIN_FILENO, TCSANOW, &terminal_->saved);
  del_curterm(cur_term);
  ready_ = false;
}

// The terminal's size, and the strings that put the cursor on each of its rows.
void Screen::TakeSize() {
  Terminal& t = *terminal_;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    height_ = size.ws_row;
    width_ = size.ws_col;
  } else {
    height_ = tigetnum(const_cast<char*>("lines")) > 0 ? tigetnum(const_cast<char*>("lines")) : 24;
    width_ = tigetnum(const_cast<char*>("cols")) > 0 ? tigetnum(const_cast<char*>("cols")) : 80;
  }
  t.rows.clear();
  for (int y = 0; y < height_; ++y) t.rows.push_back(Filled(t.cursorAddress, y, 0));
  shown_.clear();
  drawn_.clear();
}

int Screen::width() const {
  return ready_ ? width_ - spareColumn_ : 0;
}

int Screen::height() const {
  return ready_ ? height_ : 0;
}

int Screen::ReadKey(int timeoutMs) {
  if (!ready_) return -1;
  Terminal& t = *terminal_;
  // The terminal's size is asked for every time: a resize is taken even when its signal came
  // while no one was waiting for keys.
  winsize size{};
  const bool resized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
                       size.ws_col > 0 && (size.ws_row != height_ || size.ws_col != width_);
  // Back from a stop: the terminal was cleared when the player took it again.
  const bool back = continued != 0;
  if (resized || back) {
    continued = 0;
    TakeSize();
    if (!back) WriteAll(t.clear);
    ++resizes_;
    return -1;
  }
  const auto readMore = [&](int waitMs) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, waitMs);
    if (ready <= 0 || (in.revents & POLLIN) == 0) {
      // A closed input would wake the loop at once every time: wait out the period.
      if (ready > 0) poll(nullptr, 0, waitMs);
      return false;
    }
    char bytes[64];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) return false;
    t.pending.append(bytes, static_cast<size_t>(n));
    return true;
  };
  if (t.pending.empty() && !readMore(timeoutMs)) return -1;
  // An arrow comes as a sequence, as the terminal database names it in the keypad's mode, or as
  // terminals send it outside that mode; its rest may be slow to come, so that Esc, [ and C are
  // never taken as three keys.
  // The function keys likewise, also in the forms of the common terminal emulators (F1 to F4
  // outside the keypad's mode, F5 to F8, and with Shift).
  static const char* const kPlainKeys[20] = {
      "\x1b[D",    "\x1b[C",    "\x1b[A",     "\x1b[B",     "\x1b[11~",   "\x1b[12~",  "\x1b[13~",
      "\x1b[14~",  "\x1b[15~",  "\x1b[17~",   "\x1b[18~",   "\x1b[19~",   "\x1b[1;2P", "\x1b[1;2Q",
      "\x1b[1;2R", "\x1b[1;2S", "\x1b[15;2~", "\x1b[17;2~", "\x1b[18;2~", "\x1b[19;2~"};
  static const char* const kKeypadKeys[4] = {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS"};
  const auto keyOf = [](int i) { return i < 4 ? kKeyLeft + i : kKeyF1 + (i - 4); };
  for (;;) {
    bool partial = false;
    for (int i = 0; i < 20; ++i) {
      const std::string keypad = i >= 4 && i < 8 ? kKeypadKeys[i - 4] : "";
      for (const std::string& sequence : {t.keys[i], std::string(kPlainKeys[i]), keypad}) {
        if (sequence.empty()) continue;
        if (t.pending.starts_with(sequence)) {
          t.pending.erase(0, sequence.size());
          return keyOf(i);
        }
        if (sequence.starts_with(t.pending)) partial = true;
      }
    }
    if (!partial || !readMore(kEscapeDelayMs)) break;
  }
  const auto key = static_cast<unsigned char>(t.pending.front());
  t.pending.erase(0, 1);
  return key;
}

void Screen::Draw(Frame frame) {
  if (!ready_) return;
  Terminal& t = *terminal_;
  const int high = height_;
  Line blank(width());
  const auto lineAt = [&](int y) -> Line& {
    return y < static_cast<int>(frame.size()) ? frame[static_cast<size_t>(y)] : blank;
  };
  shown_.resize(static_cast<size_t>(high), Line(0));
  drawn_.resize(static_cast<size_t>(high), false);
  const auto same = [&](int y, int shownY) {
    return drawn_[static_cast<size_t>(shownY)] && lineAt(y) == shown_[static_cast<size_t>(shownY)];
  };
  std::string out;
  // The pattern view moves up a line at every row: the terminal scrolls those lines instead of
  // having them written again, and only the rest is drawn.
  int first = -1;
  int last = -1;
  int moved = 0;
  for (int y = 0; y + 1 < high; ++y) {
    if (!same(y, y + 1) || same(y, y)) continue;
    if (first < 0) first = y;
    last = y;
    ++moved;
  }
  if (moved >= 3 && 2 * moved >= last - first + 1 && !t.scrollRegion.empty() &&
      !t.scrollUp.empty()) {
    out += Filled(t.scrollRegion, first, last + 1) + t.rows[static_cast<size_t>(last + 1)] +
           t.scrollUp + Filled(t.scrollRegion, 0, high - 1);
    for (int y = first; y <= last; ++y) {
      shown_[static_cast<size_t>(y)] = std::move(shown_[static_cast<size_t>(y + 1)]);
      drawn_[static_cast<size_t>(y)] = drawn_[static_cast<size_t>(y + 1)];
    }
    shown_[static_cast<size_t>(last + 1)] = Line(0);
    drawn_[static_cast<size_t>(last + 1)] = false;
  }
  for (int y = 0; y < high; ++y) {
    Line& line = lineAt(y);
    if (same(y, y)) continue;
    out += t.rows[static_cast<size_t>(y)];
    const std::string* style = nullptr;
    for (const Span& span : line.spans()) {
      const std::string& wanted = t.styles[static_cast<int>(span.style)];
      if (style != &wanted) out += wanted;
      style = &wanted;
      out += span.text;
    }
    out += t.styles[static_cast<int>(Style::kPlain)];
    // A full line is left as it is: the last column's character must not be cleared.
    if (line.used() < width_) out += t.clearToEnd;
    shown_[static_cast<size_t>(y)] = std::move(line);
    drawn_[static_cast<size_t>(y)] = true;
  }
  // Nothing new: the terminal is not even written to.
  if (!out.empty()) WriteAll(out);
}

}  // namespace trombulato::play
