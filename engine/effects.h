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

// Runs one handler of a pair of tables as the engine dispatches: command E goes to the second
// table by its parameter's upper nibble, with the lower nibble as the value.
inline void RunEffect(Player& p, ChannelState& ch, uint8_t command, uint8_t parameter,
                      const EffectHandler* handlers, const EffectHandler* extendedHandlers) {
  if (command == kCommandExtended) {
    extendedHandlers[parameter >> 4](p, ch, static_cast<uint8_t>(parameter & 0x0F));
  } else {
    handlers[command & 0x0F](p, ch, parameter);
  }
}

// One tick of every channel's effect through the given per-tick tables (EffectStep gives the
// card rules' own).
void TickEffects(Player& p, const EffectHandler* handlers, const EffectHandler* extendedHandlers);

}  // namespace trombulato
