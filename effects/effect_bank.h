#pragma once
// The sound-effect bank: samples added to card memory at run time and played in rotation on voices
// 8 to 19, beside the music.

#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

constexpr uint16_t kFirstEffectVoice = 8;
constexpr uint16_t kLastEffectVoice = 19;

// Returns the new slot 0..62, or -1 when nothing was added.
int16_t AddEffectSample(Player& p, const uint8_t* data, uint16_t length, uint16_t volume,
                        uint16_t loopStart, uint16_t loopLength, uint8_t xorMask);
void PlayEffect(Player& p, uint16_t slot, uint16_t rate, uint8_t pan, uint8_t voiceMode);
void DropLastEffect(Player& p);

}  // namespace trombulato
