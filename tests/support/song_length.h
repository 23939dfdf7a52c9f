#pragma once
// How long a module plays under a rule set, in the timer's own time and without a card: the real
// loader takes the file, the music starts as a host starts it, and the interrupts run until the
// song comes back to a row it has read in the same state (for the tracker rules that state holds
// the pattern loops and delays). The length runs from the first row's tick to the tick of that
// repeated row, as the peers count a song's length.

#include <cstdint>
#include <vector>

#include "player/rules/song_rules.h"

namespace trombulato::testing {

struct SongLength {
  bool loaded = false;
  bool loops = false;     // false: the limit came first
  double seconds = 0;     // of the interval timer's real time
  uint64_t ticks = 0;     // song ticks in that time
  uint32_t rowTimes = 0;  // row ticks in that time, a pattern delay's repeats included
};

SongLength MeasureSongLength(std::vector<uint8_t> file, SongRuleSet rules,
                             double limitSeconds = 3600);

}  // namespace trombulato::testing
