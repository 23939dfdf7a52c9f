#pragma once
// A module played under a rule set as a host plays it, on the emulated PC in the timer's own
// time and without a card: the real loader takes the file and StartMusic starts it.

#include <cstdint>
#include <vector>

#include "engine/state/player_state.h"
#include "player/rules/song_rules.h"

namespace trombulato::testing {

struct SongLength {
  bool loaded = false;
  bool loops = false;     // false: the limit came first
  double seconds = 0;     // of the interval timer's real time
  uint64_t ticks = 0;     // song ticks in that time
  uint32_t rowTimes = 0;  // row ticks in that time, a pattern delay's repeats included
};

// How long the song plays: the interrupts run until it comes back to a row it has read in the
// same state (for the tracker rules that state holds the pattern loops and delays). The length
// runs from the first row's tick to the tick of that repeated row, as the peers count a song's
// length.
SongLength MeasureSongLength(std::vector<uint8_t> file, SongRuleSet rules,
                             double limitSeconds = 3600);

// The channel records and the tracker rules' pans after each of the first `ticks` song ticks
// (empty when the file does not load).
struct TickRecord {
  ChannelState channels[kChannelRecords];
  uint8_t pans[kChannelRecords];
};
std::vector<TickRecord> RecordTicks(std::vector<uint8_t> file, SongRuleSet rules, int ticks);

}  // namespace trombulato::testing
