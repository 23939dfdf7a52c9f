#include "tools/play/screen.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trombulato::play {
namespace {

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
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, TRUE);  // the cursor is hidden, so it need not be put anywhere
  set_escdelay(25);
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
  timeout(timeoutMs);
  const int key = getch();
  switch (key) {
    case KEY_LEFT: return kKeyLeft;
    case KEY_RIGHT: return kKeyRight;
    case KEY_UP: return kKeyUp;
    case KEY_DOWN: return kKeyDown;
    case KEY_RESIZE:  // ncurses has taken the new size; the next frame is drawn whole to it
      drawn_.clear();
      ++resizes_;
      return -1;
    case ERR: return -1;
    default: return key >= 0 && key < 256 ? key : -1;
  }
}

void Screen::Draw(const Frame& frame) {
  if (!ready_) return;
  const int high = height();
  const int wide = width();
  shown_.resize(static_cast<size_t>(high), Line(0));
  const Line empty(wide);
  bool changed = false;
  for (int y = 0; y < high; ++y) {
    const Line& line = y < static_cast<int>(frame.size()) ? frame[static_cast<size_t>(y)] : empty;
    Line& before = shown_[static_cast<size_t>(y)];
    if (line == before && y < static_cast<int>(drawn_.size()) && drawn_[static_cast<size_t>(y)]) {
      continue;
    }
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
    before = line;
  }
  drawn_.assign(static_cast<size_t>(high), true);
  // Nothing new: the terminal is not even asked.
  if (changed) refresh();
}

}  // namespace trombulato::play
