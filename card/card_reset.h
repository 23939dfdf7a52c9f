#pragma once

#include "engine/state/player.h"

namespace trombulato {

// Builds freqTable, then brings the GF1 to 20 active, silent voices with interrupts disabled.
// Interrupts are enabled on return.
void CardReset(Player& p);

}  // namespace trombulato
