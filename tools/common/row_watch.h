#pragma once
// Tells, after each song tick, whether that tick read a row, from the song position alone. Under
// the card rules a row read always moves the position on, except a row whose jump leads back onto
// itself; the card rules read a row every `speed` song ticks (they have no pattern delay), which
// catches that one. A channel's own tick count cannot tell: a retrigger (E9x) sets it back to 0
// in the middle of a row. The tracker rules count their rows read.

#include <cstdint>

#include "player/song_position.h"

namespace trombulato::tools {

class RowWatch {
 public:
  // After every song tick, starting with the first one after the music starts (which reads a
  // row). True when that tick read a row.
  bool AfterTick(const SongPosition& position);

 private:
  bool started_ = false;
  uint16_t orderPos_ = 0;
  uint16_t row_ = 0;
  uint16_t breakRow_ = 0;
  uint32_t ticksSinceRead_ = 0;
  uint16_t rowsRead_ = 0;
};

}  // namespace trombulato::tools
