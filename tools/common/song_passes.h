#pragma once
// Counts the passes of a song by the player's loop rule: a pass ends at the first row read that
// was read before in it (the loop detector's rule, which ends a default render). After a pass the
// count starts over from that row, so the next pass ends when the song comes back to it again.

#include "player/song_position.h"
#include "tools/common/loop_detector.h"
#include "tools/common/row_watch.h"

namespace trombulato::tools {

class SongPasses {
 public:
  // `passes` 0: the song is never over by looping.
  explicit SongPasses(int passes) : passes_(passes) {}

  // After every song tick. True from the tick that ends the last pass on.
  bool AfterTick(const SongPosition& position);
  bool over() const { return passes_ > 0 && done_ >= passes_; }
  int passesDone() const { return done_; }

 private:
  int passes_;
  int done_ = 0;
  RowWatch rows_;
  LoopDetector loops_;
};

}  // namespace trombulato::tools
