#pragma once
// A one-line progress display on a terminal: a bar when the length is known, else the time
// rendered so far. Redrawn at most ten times a second; nothing is written when disabled.

#include <chrono>
#include <cstdio>

namespace trombulato::render {

class ProgressBar {
 public:
  ProgressBar(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}

  // `totalSeconds` 0: the length is not known (the render ends where the song loops).
  void Show(double doneSeconds, double totalSeconds);
  // Clears the line.
  void Finish();

 private:
  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace trombulato::render
