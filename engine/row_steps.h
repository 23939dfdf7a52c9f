#pragma once
// The steps of reading a row that every rule set takes alike: the next pattern's fetch, a cell as
// the pattern block holds it, and a cell's sample and note taken into the channel record.

#include <cstdint>

#include "engine/state/player.h"
#include "loader/module_layout.h"

namespace trombulato {

constexpr uint8_t kCommandTonePorta = 0x03;
constexpr uint8_t kCommandTonePortaSlide = 0x05;
constexpr uint8_t kSubNoteCut = 0x0C;
constexpr uint8_t kSubNoteDelay = 0x0D;

// The channels a row has: the module's count, never more than there are records.
inline int SongChannels(const PlayerState& s) {
  return s.channelCount < kChannelRecords ? s.channelCount : kChannelRecords;
}

// orderPos (wrapped at the song's end) gives the pattern; it starts at breakRow, which returns to
// 0, and orderPos moves on.
void FetchPattern(PlayerState& s);
// The cells of the row at rowPointer, channel 0 first (empty past the song's channels). A row past
// the pattern's 64 (a break to row 64 or 65) reads as empty, so nothing beyond the pattern, or the
// block, is read; so does a song without a block.
void ReadRowCells(Player& p, PatternCell (&cells)[kChannelRecords]);
// A sample number that the module's layout has: its attributes become the channel's (trigger 1).
void TakeSample(PlayerState& s, ChannelState& ch, uint8_t number);
// A note: the tone-portamento target, and unless a tone portamento or a note delay holds it back,
// the note's start (trigger 2, the vibrato phase back to 0), and then true.
bool TakeNote(PlayerState& s, ChannelState& ch, const PatternCell& cell);

}  // namespace trombulato
