/*
 * Draws progress over itself on one line by returning to its start each time. Show skips calls
 * that come too soon after the last drawing, and Finish erases the line if one was drawn.
 */
#include "tools/render/progress_bar.h"

#include <algorithm>
#include <string>

namespace trombulato::render {
namespace {

constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string Clock(double seconds) {
  const long total = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace

void ProgressBar::Show(double done, double total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call always draws. Later ones inside the interval are dropped, not postponed, so the
  // last state passed in may never appear.
  if (drawn_ && now - last_ < kRedrawInterval) return;
  last_ = now;
  drawn_ = true;
  if (total > 0) {
    // Clamping keeps both repeat counts below from going negative when `done` passes `total`. For
    // 30 of 120 seconds the part is 0.25: 10 of 40 cells filled, and 25%.
    const double part = std::clamp(done / total, 0.0, 1.0);
    const int filled = static_cast<int>(part * kBarWidth);
    std::fprintf(out_, "\r[%s%s] %3d%%  %s / %s", std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), static_cast<int>(part * 100),
                 Clock(done).c_str(), Clock(total).c_str());
  } else {
    std::fprintf(out_, "\rrendered %s (until the song loops)", Clock(done).c_str());
  }
  std::fflush(out_);
}

void ProgressBar::Finish() {
  if (!enabled_ || !drawn_) return;
  std::fprintf(out_, "\r\x1b[K");
  std::fflush(out_);
}

}  // namespace trombulato::render
