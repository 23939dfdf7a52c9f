#pragma once
// The voice the effect bank plays its next effect on (it goes round voices 8 to 19): a host that
// says which voice an effect took reads it just before PlayEffect, on the thread that fires the
// effects.

#include <cstdint>

#include "player/control.h"

namespace trombulato {

inline uint16_t NextEffectVoice(const PlayerControl& c) {
  return c.player.state.nextEffectVoice;
}

}  // namespace trombulato
