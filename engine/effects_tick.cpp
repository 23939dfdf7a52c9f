#include "engine/effect_handlers.h"
#include "engine/effects.h"
#include "engine/periods.h"
#include "engine/state/tables.h"

// The per-tick half of the tracker effects, run by EffectStep on every tick of a row after the
// first. All period arithmetic is unsigned 16-bit, as the limits below expect.

namespace trombulato {
namespace {

constexpr int kMaxVolume = 63;
constexpr uint16_t kVibratoNegativeHalf = 0x80;  // bit 7 of the phase: the period goes up

}  // namespace

uint16_t ClampVolume(int v) {
  return static_cast<uint16_t>(v < 0 ? 0 : (v > kMaxVolume ? kMaxVolume : v));
}

void SetPeriod(Player& p, ChannelState& ch, uint16_t period) {
  ch.period = period;
  ch.freqControl = FreqOf(p.state, period);
}

// Slides towards portaTarget and never passes it; once there it stays.
void SlideToTarget(Player& p, ChannelState& ch, uint16_t speed) {
  const uint16_t target = ch.portaTarget;
  uint16_t next = target;
  if (ch.period < target) {
    const unsigned up = unsigned{ch.period} + speed;
    next = up > target ? target : static_cast<uint16_t>(up);
  } else if (ch.period > target) {
    next = (speed > ch.period || ch.period - speed < target)
               ? target
               : static_cast<uint16_t>(ch.period - speed);
  }
  SetPeriod(p, ch, next);
}

namespace {

// Low nibble of the parameter: depth; high nibble: speed, the phase advancing by speed * 4.
void VibratoWith(Player& p, ChannelState& ch, uint8_t parameter) {
  ch.vibratoPos = static_cast<uint16_t>((ch.vibratoPos + (parameter & 0xF0) / 4) & 0xFF);
  const unsigned sine = sineTable[(ch.vibratoPos / 4) & 31];
  const uint16_t delta = static_cast<uint16_t>(sine * (parameter & 0x0F) / 128);
  // On the first half the period falls (the pitch rises). Below 0 it wraps to a large value,
  // which the clamp turns into the channel's largest period.
  uint16_t v = (ch.vibratoPos & kVibratoNegativeHalf) != 0
                   ? static_cast<uint16_t>(ch.period + delta)
                   : static_cast<uint16_t>(ch.period - delta);
  const uint16_t lo = LowestPeriod(ch);
  const uint16_t hi = HighestPeriod(ch);
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  ch.freqControl = FreqOf(p.state, v);
}

// 5xy and 6xy: both nibbles count, x up and y down.
void NetVolumeSlide(ChannelState& ch, uint8_t value) {
  ch.volume = ClampVolume(int{ch.volume} + (value >> 4) - (value & 0x0F));
}

}  // namespace

// The tick counters compare on their low byte.
bool AtTick(const ChannelState& ch, uint8_t value) {
  return (ch.tick & 0xFF) == value;
}

namespace pertick {

// 0xy: EffectStep has already moved arpPhase on; the period itself stays the base note.
void Arpeggio(Player& p, ChannelState& ch, uint8_t) {
  ch.freqControl = FreqOf(p.state, ch.arpPeriod[ch.arpPhase / 2]);
}

// 1xx: a slide past the highest note, or below period 0 (after a cut), stops at the highest note.
void PortamentoUp(Player& p, ChannelState& ch, uint8_t value) {
  const uint16_t lo = LowestPeriod(ch);
  const uint16_t next =
      (value > ch.period || ch.period - value < lo) ? lo : static_cast<uint16_t>(ch.period - value);
  SetPeriod(p, ch, next);
}

// 2xx: from a cut (period 0) it climbs from 0; freqTable gives 0 below 108, so the voice stays
// still until the period gets there.
void PortamentoDown(Player& p, ChannelState& ch, uint8_t value) {
  const uint16_t hi = HighestPeriod(ch);
  const unsigned next = unsigned{ch.period} + value;
  SetPeriod(p, ch, next > hi ? hi : static_cast<uint16_t>(next));
}

// 3xx: the row start left the speed in force in parameter (0 keeps the period still, but the
// frequency is still written).
void TonePortamento(Player& p, ChannelState& ch, uint8_t value) {
  SlideToTarget(p, ch, value);
}

// Axy: x wins when it is not 0.
void VolumeSlide(Player&, ChannelState& ch, uint8_t value) {
  const int up = value >> 4;
  ch.volume = ClampVolume(up != 0 ? ch.volume + up : ch.volume - (value & 0x0F));
}

// E9y: every y ticks; the count starts again from each retrigger.
void Retrigger(Player&, ChannelState& ch, uint8_t value) {
  if (!AtTick(ch, value)) return;
  ch.tick = 0;
  ch.trigger = kTriggerRestart;
}

// EDy: the held note (or, in a cell without one, the last note given) starts at tick y.
void NoteDelay(Player& p, ChannelState& ch, uint8_t value) {
  if (!AtTick(ch, value)) return;
  ch.trigger = kTriggerRestart;
  ch.vibratoPos = 0;
  SetPeriod(p, ch, ch.portaTarget);
}

}  // namespace pertick

namespace {

// 4xy: the row start left depth and speed in force in parameter.
void Vibrato(Player& p, ChannelState& ch, uint8_t value) {
  VibratoWith(p, ch, value);
}

void TonePortamentoVolumeSlide(Player& p, ChannelState& ch, uint8_t value) {
  NetVolumeSlide(ch, value);
  SlideToTarget(p, ch, ch.portaSpeed);
}

void VibratoVolumeSlide(Player& p, ChannelState& ch, uint8_t value) {
  NetVolumeSlide(ch, value);
  VibratoWith(p, ch, static_cast<uint8_t>(ch.vibratoDepth | ch.vibratoSpeed));
}

// ECy: the voice stops moving through its sample; its volume stays for the next note.
void NoteCut(Player&, ChannelState& ch, uint8_t value) {
  if (!AtTick(ch, value)) return;
  ch.period = 0;
  ch.freqControl = 0;
}

}  // namespace

using namespace pertick;

// 7, 8, 9, B, C, D and F act at row start or not at all; E goes through the second table.
const EffectHandler tickHandlers[16] = {
    Arpeggio,           PortamentoUp, PortamentoDown,
    TonePortamento,     Vibrato,      TonePortamentoVolumeSlide,
    VibratoVolumeSlide, NoAction,     NoAction,
    NoAction,           VolumeSlide,  NoAction,
    NoAction,           NoAction,     NoAction,
    NoAction,
};

const EffectHandler tickExtendedHandlers[16] = {
    NoAction, NoAction,  NoAction, NoAction, NoAction, NoAction,  NoAction, NoAction,
    NoAction, Retrigger, NoAction, NoAction, NoteCut,  NoteDelay, NoAction, NoAction,
};

}  // namespace trombulato
