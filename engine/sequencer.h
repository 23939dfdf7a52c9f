#pragma once
// The row sequencer: one song tick counts the row's ticks and either reads the next row or runs the
// per-tick effects.

#include "engine/state/player.h"

namespace trombulato {

void SongTick(Player& p);
void RowStep(Player& p);
void EffectStep(Player& p);

}  // namespace trombulato
