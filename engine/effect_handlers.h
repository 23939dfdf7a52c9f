#pragma once
// The effect handlers that every rule set plays alike, by name, so that another rule set's tables
// take them as they are; and the small steps the per-tick handlers are made of.

#include <cstdint>

#include "engine/effects.h"

namespace trombulato {

void NoAction(Player& p, ChannelState& ch, uint8_t value);

// Row-start handlers (the parameter byte, or an Exy's y).
namespace rowstart {
void Arpeggio(Player& p, ChannelState& ch, uint8_t value);          // 0xy: the three periods
void TonePortamento(Player& p, ChannelState& ch, uint8_t value);    // 3xx: the speed in force
void Vibrato(Player& p, ChannelState& ch, uint8_t value);           // 4xy: depth and speed in force
void SampleOffset(Player& p, ChannelState& ch, uint8_t value);      // 9xx
void PositionJump(Player& p, ChannelState& ch, uint8_t value);      // Bxx
void SetVolume(Player& p, ChannelState& ch, uint8_t value);         // Cxx
void PatternBreak(Player& p, ChannelState& ch, uint8_t value);      // Dxy
void Speed(Player& p, ChannelState& ch, uint8_t value);             // F01..F1F; the rest do nothing
void FinePortamentoUp(Player& p, ChannelState& ch, uint8_t value);  // E1y
void FinePortamentoDown(Player& p, ChannelState& ch, uint8_t value);  // E2y
void FineVolumeUp(Player& p, ChannelState& ch, uint8_t value);        // EAy
void FineVolumeDown(Player& p, ChannelState& ch, uint8_t value);      // EBy
}  // namespace rowstart

// Per-tick handlers.
namespace pertick {
void Arpeggio(Player& p, ChannelState& ch, uint8_t value);        // 0xy
void PortamentoUp(Player& p, ChannelState& ch, uint8_t value);    // 1xx
void PortamentoDown(Player& p, ChannelState& ch, uint8_t value);  // 2xx
void TonePortamento(Player& p, ChannelState& ch, uint8_t value);  // 3xx
void VolumeSlide(Player& p, ChannelState& ch, uint8_t value);     // Axy: x wins when not 0
void Retrigger(Player& p, ChannelState& ch, uint8_t value);       // E9y
void NoteDelay(Player& p, ChannelState& ch, uint8_t value);       // EDy
}  // namespace pertick

// 0 when negative, 63 above 63.
uint16_t ClampVolume(int v);
// period := `period`, and the frequency that plays it.
void SetPeriod(Player& p, ChannelState& ch, uint16_t period);
// One tick of a tone portamento towards portaTarget at `speed`; it never passes the target.
void SlideToTarget(Player& p, ChannelState& ch, uint16_t speed);
// The tick counters compare on their low byte.
bool AtTick(const ChannelState& ch, uint8_t value);

}  // namespace trombulato
