#pragma once
// The voice output stages: the only code that programs the song's voices during play.

#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

// p = v * s; p / 64 with halves going up.
constexpr uint16_t ScaleVolume(uint16_t volume, uint16_t scale) {
  const uint16_t product = static_cast<uint16_t>(volume * scale);
  return static_cast<uint16_t>((product >> 6) + ((product >> 5) & 1));
}

// Fades every voice that is about to restart, change its sample or jump to an offset.
void VolumeStage(Player& p);
// Writes addresses, loops, volume and frequency of every channel, then starts the new notes.
void VoiceStage(Player& p);

}  // namespace trombulato
