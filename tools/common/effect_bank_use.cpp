/*
 * Puts sounds into the player's effect bank and plays them from it. FillEffectBank turns each
 * sound the player takes into a LoadedEffect with its slot and rate; FireEffect works from that
 * record, so filling comes first.
 */
#include "tools/common/effect_bank_use.h"

#include "effects/effect_bank.h"
#include "player/effect_voice.h"

namespace trombulato::tools {
namespace {

constexpr uint8_t kPlayOnce = 0x00;  // voice control: to the end, then stop

}  // namespace

std::vector<LoadedEffect> FillEffectBank(PlayerControl& control,
                                         const std::vector<EffectSound>& sounds,
                                         std::vector<std::string>* noRoom) {
  std::vector<LoadedEffect> loaded;
  for (const EffectSound& sound : sounds) {
    const int16_t slot =
        AddEffectSample(control.player, sound.data.data(), static_cast<uint16_t>(sound.data.size()),
                        kLoudestEffect, 0, 0, 0x00);
    // A negative slot means the sound was not taken; its name is noted and the later ones are
    // still tried.
    if (slot < 0) {
      noRoom->push_back(sound.name);
      continue;
    }
    loaded.push_back({sound.name, static_cast<uint16_t>(slot), sound.rate});
  }
  return loaded;
}

uint16_t FireEffect(PlayerControl& control, const LoadedEffect& effect, uint16_t volume,
                    uint8_t pan) {
  // The volume is kept per slot, not per voice, and is set before the effect starts.
  control.sharedPointers.effectVolume[effect.slot] = volume;
  const uint16_t voice = NextEffectVoice(control);
  PlayEffect(control.player, effect.slot, effect.rate, pan, kPlayOnce);
  return voice;
}

}  // namespace trombulato::tools
