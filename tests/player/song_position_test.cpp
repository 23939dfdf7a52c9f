// What a host reads of the song's timing: the tempo that SetTickRate leaves, turned back into the
// whole ticks a second it was made from, for every rate a module can ask for (Fxx: 12 to 102)
// and the start rate of 50.

#include "player/song_position.h"

#include <gtest/gtest.h>

#include "engine/state/player_state.h"
#include "engine/timer.h"

namespace trombulato {
namespace {

TEST(SongPosition, TicksPerSecondUndoTheTempoIncrement) {
  PlayerState state;
  for (uint16_t rate = 1; rate < 1000; ++rate) {  // 1000 would not fit 32 bits
    SetTickRate(state, rate);
    EXPECT_EQ(TicksPerSecond(state.phaseStep), rate) << state.phaseStep;
  }
  EXPECT_EQ(TicksPerSecond(0), 0u);
  EXPECT_EQ(TicksPerSecond(214748364), 50u);  // floor(50 * 2^32 / 1000)
}

}  // namespace
}  // namespace trombulato
