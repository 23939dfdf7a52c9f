#pragma once
// A console for tests: an 80 x 25 text screen in memory, written like a teletype (a carriage
// return goes to column 0, a line feed one row down, the screen scrolls below the last row), and
// a wait that advances the emulated PC's virtual clock. It also keeps a transcript of the calls.

#include <array>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/pc.h"

namespace trombulato {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

class ScreenConsole : public Console {
 public:
  // pc: the machine whose clock the wait advances (none: the wait only counts).
  explicit ScreenConsole(EmulatedPc* pc = nullptr);

  int WriteLine(std::string_view cp437) override;
  int WriteLineEnd() override;
  void ClearScreen() override;
  void Wait(uint32_t milliseconds) override;

  // Row r in code page 437, without trailing blanks.
  std::string Row(int r) const;
  // True when no row holds anything but blanks.
  bool Blank() const;
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

  // The calls in order: "line <text as UTF-8>", "end", "clear", "wait <ms>"; a failed write
  // shows as "failed <error>".
  const std::vector<std::string>& transcript() const { return transcript_; }

  // After `writesFirst` more writes that work, every write fails with this error number and
  // changes nothing (error 0: writes work).
  void FailWrites(int error, int writesFirst = 0) {
    failWith_ = error;
    writesBeforeFailure_ = writesFirst;
  }

 private:
  int WriteFails();
  void Put(char c);
  void LineFeed();

  EmulatedPc* pc_;
  std::array<std::array<char, kScreenColumns>, kScreenRows> cells_;
  int row_ = 0;
  int column_ = 0;
  int failWith_ = 0;
  int writesBeforeFailure_ = 0;
  std::vector<std::string> transcript_;
};

}  // namespace trombulato
