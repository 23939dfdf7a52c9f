#pragma once
// The row sequencer: one song tick counts the row's ticks and either reads the next row or runs the
// per-tick effects.

#include "engine/state/player.h"

namespace trombulato {

void SongTick(Player& p);
// The order position a pattern fetch at `orderPos` reads: past the order positions the song plays
// (PlayedLength) it restarts, at restartPos, or at 0 for a restart position from 120 up.
uint16_t OrderPosToFetch(const PlayerState& state, uint16_t orderPos);
void RowStep(Player& p);
void EffectStep(Player& p);

}  // namespace trombulato
