#pragma once
// Knows when a song comes back to a row it has played before. It is told the song position after
// every row read; under the card rules the rows that follow from that moment depend only on
// (orderPos, row, breakRow) and the song's fixed data, so the first repeat of that triple is where
// the song starts over. Under the tracker rules the row just read and the pattern loops' counts it
// was read with decide them.

#include <cstdint>
#include <unordered_set>

#include "player/song_position.h"

namespace trombulato::tools {

class LoopDetector {
 public:
  // After a song tick that read a row. True when the row just read is one played before: the
  // song has looped, and what follows is heard already.
  bool RowRead(const SongPosition& position);

 private:
  std::unordered_set<uint64_t> seen_;
  bool nextRowRepeats_ = false;
};

}  // namespace trombulato::tools
