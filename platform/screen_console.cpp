/*
 * Keeps a text screen, a cursor and a transcript in step. Both write calls ask WriteFails first,
 * so a failing one leaves the screen untouched, and then pass characters through Put, which moves
 * the cursor and scrolls.
 */
#include "platform/screen_console.h"

namespace trombulato {

ScreenConsole::ScreenConsole(EmulatedPc* pc) : pc_(pc) {
  for (auto& r : cells_) r.fill(' ');
}

int ScreenConsole::WriteFails() {
  if (failWith_ == 0) return 0;
  // With FailWrites(5, 2) two writes succeed, then each later one returns 5 until FailWrites is
  // called again.
  if (writesBeforeFailure_ > 0) {
    --writesBeforeFailure_;
    return 0;
  }
  transcript_.push_back("failed " + std::to_string(failWith_));
  return failWith_;
}

int ScreenConsole::WriteLine(std::string_view cp437) {
  if (const int error = WriteFails()) return error;
  for (const char c : cp437) Put(c);
  Put('\r');
  Put('\n');
  transcript_.push_back("line " + Cp437ToUtf8(cp437));
  return 0;
}

int ScreenConsole::WriteLineEnd() {
  if (const int error = WriteFails()) return error;
  Put('\r');
  Put('\n');
  transcript_.push_back("end");
  return 0;
}

void ScreenConsole::ClearScreen() {
  for (auto& r : cells_) r.fill(' ');
  row_ = 0;
  column_ = 0;
  transcript_.push_back("clear");
}

void ScreenConsole::Wait(uint32_t milliseconds) {
  transcript_.push_back("wait " + std::to_string(milliseconds));
  if (pc_ != nullptr) pc_->RunMs(milliseconds);
}

std::string ScreenConsole::Row(int r) const {
  if (r < 0 || r >= kScreenRows) return {};
  std::string text(cells_[r].begin(), cells_[r].end());
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool ScreenConsole::Blank() const {
  for (int r = 0; r < kScreenRows; ++r) {
    if (!Row(r).empty()) return false;
  }
  return true;
}

void ScreenConsole::Put(char c) {
  if (c == '\r') {
    column_ = 0;
  } else if (c == '\n') {
    LineFeed();
  } else {
    // The wrap waits for the next character: a line of exactly 80 leaves the column at 80, and its
    // carriage return and line feed then use one row, not two.
    if (column_ == kScreenColumns) {  // the line runs on at the start of the next row
      column_ = 0;
      LineFeed();
    }
    cells_[row_][column_++] = c;
  }
}

void ScreenConsole::LineFeed() {
  if (row_ + 1 < kScreenRows) {
    ++row_;
    return;
  }
  // Copied from the top down so that each row is read before it is overwritten; the cursor stays
  // on the last row.
  for (int r = 1; r < kScreenRows; ++r) cells_[r - 1] = cells_[r];
  cells_[kScreenRows - 1].fill(' ');
}

}  // namespace trombulato
