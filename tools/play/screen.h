#pragma once
// The terminal while the terminal player runs, through the terminal database: keys one by one and
// unechoed (Ctrl-C still a signal), the frame drawn on the alternate screen with only what changed
// written, colour where the terminal has it (and NO_COLOR does not refuse it) and plain attributes
// where not, the new size taken on SIGWINCH, and the screen left on Ctrl-Z and taken again on fg.
// Every string the screen writes is made when the terminal or its size is taken, so a frame costs
// little more than its changed lines' bytes. The destructor gives the terminal back as it was.

#include <memory>
#include <vector>

#include "tools/play/screen_text.h"

namespace trombulato::play {

class Screen {
 public:
  // Standard input and output are terminals of a type the terminal database knows.
  static bool Available();

  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool ready() const { return ready_; }
  int width() const;
  int height() const;
  bool unicode() const { return unicode_; }
  // Counts the resizes: a view drawn before one is to be drawn again.
  int resizes() const { return resizes_; }

  // Waits up to `timeoutMs` for a key; -1 when none came (or a signal cut the wait short). A
  // resize is taken in here (the next frame is drawn whole to the new size) and not returned.
  int ReadKey(int timeoutMs);
  void Draw(Frame frame);
  // Gives the terminal back now (the destructor's work; safe to call twice).
  void Restore();

  // The terminal's strings and modes (public for the stop and continue signals' handlers).
  struct Terminal;

 private:
  void TakeSize();

  std::unique_ptr<Terminal> terminal_;
  int width_ = 0;
  int height_ = 0;
  int spareColumn_ = 0;      // a column left unused at the right (see the constructor)
  Frame shown_;              // what the terminal shows, line by line: only other lines are written
  std::vector<bool> drawn_;  // which of shown_ are on the terminal (none after a resize)
  int resizes_ = 0;
  bool ready_ = false;
  bool unicode_ = false;
  bool colour_ = false;
};

// The keys beyond single characters, as ReadKey returns them.
enum Key {
  kKeyLeft = 0x10000,
  kKeyRight,
  kKeyUp,
  kKeyDown,
  kKeyF1,                    // F1 to F8 in a row
  kKeyShiftF1 = kKeyF1 + 8,  // Shift+F1 to Shift+F8 in a row
};

}  // namespace trombulato::play
