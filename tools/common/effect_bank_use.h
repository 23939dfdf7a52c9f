#pragma once
// The sound effects as every tool puts them into the player's effect bank and fires them: into
// card memory before any module (the loader places the song above them), each at the bank's
// loudest, then played once to its end on the voice the bank's rotation gives.

#include <cstdint>
#include <string>
#include <vector>

#include "player/control.h"
#include "tools/common/effect_sounds.h"

namespace trombulato::tools {

constexpr uint16_t kLoudestEffect = 63;
constexpr uint8_t kMiddlePan = 7;  // 0 left .. 15 right

struct LoadedEffect {
  std::string name;  // the file's, as read
  uint16_t slot;
  uint16_t rate;
};

// The sounds that found room in card memory; the names of those that did not go to `noRoom`.
std::vector<LoadedEffect> FillEffectBank(PlayerControl& control,
                                         const std::vector<EffectSound>& sounds,
                                         std::vector<std::string>* noRoom);

// Plays it at `volume` (0..63, kept in the bank's table through the shared pointer record, which
// the timer interrupt never reads) and `pan`; the voice it took.
uint16_t FireEffect(PlayerControl& control, const LoadedEffect& effect,
                    uint16_t volume = kLoudestEffect, uint8_t pan = kMiddlePan);

}  // namespace trombulato::tools
