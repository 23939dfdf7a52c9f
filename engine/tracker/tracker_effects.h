#pragma once
// The tracker rules' effect tables and the pieces their handlers and the row step share.

#include <cstdint>

#include "engine/effects.h"
#include "engine/state/tables.h"

namespace trombulato {

extern const EffectHandler trackerRowStartHandlers[16];
extern const EffectHandler trackerRowStartExtendedHandlers[16];
extern const EffectHandler trackerTickHandlers[16];
extern const EffectHandler trackerTickExtendedHandlers[16];

constexpr uint8_t kCommandTremolo = 0x07;
constexpr uint8_t kSubFinetune = 0x05;
constexpr uint8_t kWaveKeepsPhase = 0x04;  // E4x, E7x with x >= 4: a note leaves the phase alone

inline int ChannelIndex(const Player& p, const ChannelState& ch) {
  return static_cast<int>(&ch - p.state.channels);
}
inline TrackerChannel& Extra(Player& p, const ChannelState& ch) {
  return p.tracker.channels[ChannelIndex(p, ch)];
}

// The waveform's value at a phase (0..255), before depth and sign: 0 sine, 1 ramp, 2 and 3 square.
// The ramp falls through the second half of the cycle as the phase `rampHalf` says, which for the
// vibrato is its own phase and for the tremolo, as the trackers have it, the vibrato's.
uint8_t WaveValue(uint8_t wave, uint8_t phase, uint8_t rampHalf);

// Channel finetune from E5x (0..15, as a sample's finetune).
inline void SetFinetune(ChannelState& ch, uint8_t finetune) {
  ch.finetuneRow = static_cast<uint16_t>((finetune & 0x0F) * kPeriodRowBytes);
}

}  // namespace trombulato
