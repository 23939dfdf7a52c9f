#pragma once
// Effect handlers, dispatched through tables of 16: by the command 0..15, and for command E by the
// sub-command x of Exy. A handler gets the channel record and the parameter byte (for E, the
// sub-command's value y).

#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

using EffectHandler = void (*)(Player& p, ChannelState& ch, uint8_t value);

constexpr uint8_t kCommandExtended = 0x0E;

extern const EffectHandler rowStartHandlers[16];
extern const EffectHandler rowStartExtendedHandlers[16];
extern const EffectHandler tickHandlers[16];
extern const EffectHandler tickExtendedHandlers[16];

}  // namespace trombulato
