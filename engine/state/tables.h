#pragma once
// The engine's lookup tables. All are constant except freqTable, which every card reset builds
// into the state block.

#include <cstdint>

#include "engine/state/player_state.h"

namespace trombulato {

constexpr int kPeriodToNoteSize = 857;  // periods 0..856
constexpr int kNotesPerRow = 36;
constexpr int kFinetuneRows = 16;
constexpr int kPeriodRowBytes = 72;  // one finetune row of periodTable in bytes

extern const uint8_t sineTable[32];
extern const uint8_t periodToNote[kPeriodToNoteSize];  // twice the note index, 0..70
extern const uint8_t panTables[3][16];
extern const uint16_t periodTable[kFinetuneRows * kNotesPerRow];
extern const uint16_t volumeTable[64];

// Fills state.freqTable for periods 108..908; entries 0..107 stay 0.
void BuildFreqTable(PlayerState& state);

// The periodTable entry at a byte position (finetuneRow + 2 * note), as the engine addresses it.
inline uint16_t PeriodAt(uint16_t bytePosition) {
  return periodTable[bytePosition / 2];
}

}  // namespace trombulato
