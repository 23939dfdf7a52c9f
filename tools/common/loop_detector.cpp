#include "tools/common/loop_detector.h"

namespace trombulato::tools {

bool LoopDetector::RowRead(const SongPosition& p) {
  if (nextRowRepeats_) return true;
  if (p.trackerRules) {
    // The row just read, and the pattern loops' counts it was read with (the rows the loops go
    // back to are left out, as the peers leave them out: an E60 sets them again before they are
    // used). No delay is under way when a row is read.
    const uint64_t key = (uint64_t{1} << 63) | (uint64_t{p.rowOrder} << 48) |
                         (uint64_t{p.rowNumber} << 32) | p.loopsAtRow;
    return !seen_.insert(key).second;
  }
  const uint64_t key =
      (uint64_t{p.orderPos} << 32) | (uint64_t{p.row} << 16) | uint64_t{p.breakRow};
  if (seen_.insert(key).second) return false;
  // Below 64, orderPos and row name the row just read (each one past it), so that row is a
  // repeat. At 64 or more the row ended in a fetch, a jump or a break: only the row it leads to
  // is known to repeat, and that one is read next. Two rows of one pass may lead to one place.
  if (p.row < 64) return true;
  nextRowRepeats_ = true;
  return false;
}

}  // namespace trombulato::tools
