#pragma once
// Period helpers shared by the row sequencer and the effects: the ends of a channel's own row of
// periodTable, a period's note, and a period's frequency control value.

#include <cstdint>

#include "engine/state/player_state.h"
#include "engine/state/tables.h"

namespace trombulato {

constexpr uint8_t kHighestNoteByte = 2 * (kNotesPerRow - 1);  // 70: note 35

// The sequencer keeps finetuneRow to the low four bits of the finetune times 72, so these reads
// always stay inside periodTable.

// The smallest period the channel can play: its row's highest note.
inline uint16_t LowestPeriod(const ChannelState& ch) {
  return PeriodAt(static_cast<uint16_t>(ch.finetuneRow + kHighestNoteByte));
}

// The largest period the channel can play: its row's lowest note.
inline uint16_t HighestPeriod(const ChannelState& ch) {
  return PeriodAt(ch.finetuneRow);
}

// The byte position of a period's note within a periodTable row (twice the note index, 0..70), as
// the engine adds it to a channel's finetuneRow. The table stops at 856; the longer periods of the
// negative finetunes (up to 907) and a damaged cell's periods (up to 4095) continue its last
// range, the lowest note.
inline uint8_t NoteByteOfPeriod(uint16_t period) {
  return period < kPeriodToNoteSize ? periodToNote[period] : uint8_t{0};
}

// The card's frequency control for a period. The effects keep periods within 0..907; a period past
// the table (a damaged cell's) gets the lowest pitch the table has.
inline uint16_t FreqOf(const PlayerState& s, uint16_t period) {
  return s.freqTable[period < kFreqTableSize ? period : kFreqTableSize - 1];
}

}  // namespace trombulato
