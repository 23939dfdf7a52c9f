#pragma once
// The tracker rules' own state, a small block beside the engine's state block: what the trackers'
// pattern loop, pattern delay, waveforms, tremolo, glissando and pans remember. Plain data; the
// tracker rules set it afresh at every start of the music, and the card rules never touch it.

#include <cstdint>

#include "engine/state/player_state.h"

namespace trombulato {

struct TrackerChannel {
  uint8_t loopRow;        // E60's row: where E6x jumps back to (row 0 until an E60)
  uint8_t loopCount;      // jumps left in the channel's loop; 0: the next E6x starts counting
  uint8_t vibratoWave;    // E4x: 0 sine, 1 ramp, 2 and 3 square; + 4: a note keeps the phase
  uint8_t tremoloWave;    // E7x, the same
  uint8_t tremoloPos;     // the tremolo's phase, as vibratoPos is the vibrato's
  uint8_t tremoloDepth;   // 7xy's remembered y
  uint8_t tremoloSpeed;   // 7xy's remembered x, as x * 16
  uint8_t tremoloVolume;  // the channel's own volume while a tremolo changes the one played
  uint8_t glissando;      // E3x: 1 when a tone portamento sounds in semitones
  uint8_t sampleOffset;   // 9xx's remembered xx, for a 900
  uint8_t pan;            // 0 left .. 15 right, as the card's pan register has it
};

struct TrackerState {
  TrackerChannel channels[kChannelRecords];
  uint16_t row;          // the row the latest row tick stood at (read or repeated)
  uint16_t order;        // the order position of that row's pattern
  uint16_t rowsRead;     // rows read since the start (a pattern delay's repeats are no reads)
  uint32_t loopsAtRead;  // the channels' loop counts as the latest row was read, 4 bits each
  uint8_t delaySet;      // an EEx in the row just read: x + 1 row times, 0 for none
  uint8_t delayLeft;     // row times of a pattern delay still to come, the current one included
  uint8_t loopTarget;    // the row a pattern loop of the row just read jumps to
  bool loopJump;         // a pattern loop jumps after the row just read
  bool positionJump;     // a position jump or pattern break in the row just read
  uint8_t panPending;    // one bit per channel: the next voice stage writes its pan
  uint8_t tempo;         // beats a minute in force
};

}  // namespace trombulato
