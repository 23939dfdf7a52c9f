#include "tools/play/screen.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trombulato::play {
namespace {

// How long the rest of a key's escape sequence may take to come (a terminal over a network may
// be slow); only a lone Esc waits that long, and the player has no use for it.
constexpr int kEscapeDelayMs = 100;

enum Pair : short { kNotePair = 1, kSamplePair, kEffectPair, kWarningPair, kBarPair };

attr_t Attributes(Style style, bool colour) {
  const auto pair = [colour](short p) { return colour ? COLOR_PAIR(p) : A_NORMAL; };
  switch (style) {
    case Style::kPlain: return A_NORMAL;
    case Style::kStrong: return A_BOLD;
    case Style::kDim: return A_DIM;
    case Style::kNote: return pair(kNotePair);
    case Style::kSample: return pair(kSamplePair);
    case Style::kEffect: return pair(kEffectPair);
    case Style::kCurrentRow: return A_REVERSE | A_BOLD;
    case Style::kWarning: return A_BOLD | pair(kWarningPair);
    case Style::kBar: return pair(kBarPair);
  }
  return A_NORMAL;
}

}  // namespace

bool Screen::Available() {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return false;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return false;
  // Asked quietly: newterm would complain on standard error about an unknown type.
  int status = 0;
  if (setupterm(type, STDOUT_FILENO, &status) != OK) return false;
  del_curterm(cur_term);
  return true;
}

Screen::Screen() {
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return;
  screen_ = screen;
  set_term(screen);
  ready_ = true;
  unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  cbreak();  // keys one by one; Ctrl-C stays a signal
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, TRUE);  // the cursor is hidden, so it need not be put anywhere
  idlok(stdscr, TRUE);    // a scrolled region goes to the terminal as a scroll
  // An update is written in one piece. ncurses flushes its output at every cursor move until the
  // screen has been suspended and resumed once (it takes the screen for one driven by the low-
  // level terminfo calls until then): a write to the terminal for each changed line otherwise.
  endwin();
  refresh();
  // Nor is the input looked at during an update (a poll every few lines): keys wait for ReadKey.
  typeahead(-1);
  // The arrows as the terminal database names them (the keypad's mode, switched on here, after
  // the suspend above switched it off), and as terminals send them outside that mode.
  keypad(stdscr, TRUE);
  define_key("\x1b[A", KEY_UP);
  define_key("\x1b[B", KEY_DOWN);
  define_key("\x1b[C", KEY_RIGHT);
  define_key("\x1b[D", KEY_LEFT);
  set_escdelay(kEscapeDelayMs);
  curs_set(0);
  if (has_colors() && start_color() == OK) {
    colour_ = true;
    use_default_colors();
    init_pair(kNotePair, COLOR_CYAN, -1);
    init_pair(kSamplePair, COLOR_GREEN, -1);
    init_pair(kEffectPair, COLOR_YELLOW, -1);
    init_pair(kWarningPair, COLOR_RED, -1);
    init_pair(kBarPair, COLOR_GREEN, -1);
  }
}

Screen::~Screen() {
  Restore();
}

void Screen::Restore() {
  if (!ready_) return;
  curs_set(1);
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  ready_ = false;
  std::fflush(stdout);
}

int Screen::width() const {
  return ready_ ? getmaxx(stdscr) : 0;
}

int Screen::height() const {
  return ready_ ? getmaxy(stdscr) : 0;
}

int Screen::ReadKey(int timeoutMs) {
  if (!ready_) return -1;
  // The terminal's size is asked for every time: a resize is taken even when its signal came
  // while no one was waiting for keys.
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
    drawn_.clear();
    ++resizes_;
    return -1;
  }
  // One wait of our own (ncurses would wake up several times in one), then the keys typed. Keys
  // that came together wait in ncurses, not in the terminal: they are taken before any wait.
  timeout(0);  // what ncurses holds already, or ERR
  int key = keysWaiting_ ? getch() : ERR;
  if (key == ERR) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) <= 0 || (in.revents & POLLIN) == 0) {
      // A closed input would wake the loop at once every time: wait out the period.
      if (in.revents != 0) poll(nullptr, 0, timeoutMs);
      keysWaiting_ = false;
      return -1;
    }
    // Something came: a key, or the start of an arrow's sequence, whose rest ncurses may wait for
    // (its escape delay) so that "\x1b[C" never reads as the keys Esc, [ and C.
    timeout(kEscapeDelayMs);
    key = getch();
  }
  keysWaiting_ = key != ERR;
  switch (key) {
    case KEY_LEFT: return kKeyLeft;
    case KEY_RIGHT: return kKeyRight;
    case KEY_UP: return kKeyUp;
    case KEY_DOWN: return kKeyDown;
    case KEY_RESIZE:  // taken above
    case ERR: return -1;
    default: return key >= 0 && key < 256 ? key : -1;
  }
}

void Screen::Draw(Frame frame) {
  if (!ready_) return;
  const int high = height();
  const int wide = width();
  Line blank(wide);
  const auto lineAt = [&](int y) -> Line& {
    return y < static_cast<int>(frame.size()) ? frame[static_cast<size_t>(y)] : blank;
  };
  shown_.resize(static_cast<size_t>(high), Line(0));
  drawn_.resize(static_cast<size_t>(high), false);
  const auto same = [&](int y, int shownY) {
    return drawn_[static_cast<size_t>(shownY)] && lineAt(y) == shown_[static_cast<size_t>(shownY)];
  };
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
  if (moved >= 3 && 2 * moved >= last - first + 1) {
    setscrreg(first, last + 1);
    scrollok(stdscr, TRUE);
    move(first, 0);
    scrl(1);
    scrollok(stdscr, FALSE);
    setscrreg(0, high - 1);
    for (int y = first; y <= last; ++y) {
      shown_[static_cast<size_t>(y)] = std::move(shown_[static_cast<size_t>(y + 1)]);
      drawn_[static_cast<size_t>(y)] = drawn_[static_cast<size_t>(y + 1)];
    }
    shown_[static_cast<size_t>(last + 1)] = Line(0);
    drawn_[static_cast<size_t>(last + 1)] = false;
  }
  bool changed = moved >= 3;
  for (int y = 0; y < high; ++y) {
    Line& line = lineAt(y);
    if (same(y, y)) continue;
    changed = true;
    move(y, 0);
    for (const Span& span : line.spans()) {
      attrset(Attributes(span.style, colour_));
      addstr(span.text.c_str());
    }
    attrset(A_NORMAL);
    // A full line leaves the cursor on the next one: nothing is to be cleared then.
    if (line.used() < wide) {
      move(y, line.used());
      clrtoeol();
    }
    shown_[static_cast<size_t>(y)] = std::move(line);
    drawn_[static_cast<size_t>(y)] = true;
  }
  // Nothing new: the terminal is not even asked.
  if (changed) refresh();
}

}  // namespace trombulato::play
