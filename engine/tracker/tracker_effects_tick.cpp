#include "engine/effect_handlers.h"
#include "engine/periods.h"
#include "engine/state/tables.h"
#include "engine/tracker/tracker_effects.h"

// The tracker rules' per-tick handlers: the card rules' own where both play an effect alike, and
// the trackers' vibrato, tremolo, glissando, volume slides and note cut.

namespace trombulato {
namespace {

constexpr uint8_t kNegativeHalf = 0x80;  // bit 7 of a phase: the wave's second half
constexpr int kMaxVolume = 63;

// A glissando sounds the slide's period as the nearest note above it in pitch (the first entry of
// the channel's row at or below the period), or the row's highest note.
uint16_t Semitone(const ChannelState& ch) {
  for (uint16_t note = 0; note <= kHighestNoteByte; note = static_cast<uint16_t>(note + 2)) {
    const uint16_t period = PeriodAt(static_cast<uint16_t>(ch.finetuneRow + note));
    if (period <= ch.period) return period;
  }
  return LowestPeriod(ch);
}

void SlideSounding(Player& p, ChannelState& ch, uint16_t speed) {
  SlideToTarget(p, ch, speed);
  if (Extra(p, ch).glissando != 0) ch.freqControl = FreqOf(p.state, Semitone(ch));
}

// Depth in the low nibble, speed in the high. The tick sounds the wave at its phase, then the
// phase moves on by speed * 4; the first half lengthens the period (the pitch falls first).
void VibratoWith(Player& p, ChannelState& ch, uint8_t parameter) {
  const uint8_t phase = static_cast<uint8_t>(ch.vibratoPos & 0xFF);
  const int delta = WaveValue(Extra(p, ch).vibratoWave, phase, phase) * (parameter & 0x0F) / 128;
  int v = ch.period + ((phase & kNegativeHalf) != 0 ? -delta : delta);
  const int lo = LowestPeriod(ch);
  const int hi = HighestPeriod(ch);
  v = v < lo ? lo : (v > hi ? hi : v);
  ch.freqControl = FreqOf(p.state, static_cast<uint16_t>(v));
  ch.vibratoPos = static_cast<uint8_t>(phase + (parameter & 0xF0) / 4);
}

void TonePortamento(Player& p, ChannelState& ch, uint8_t value) {
  SlideSounding(p, ch, value);
}

void Vibrato(Player& p, ChannelState& ch, uint8_t value) {
  VibratoWith(p, ch, value);
}

// 5xy and 6xy slide the volume as Axy does (x wins when it is not 0).
void TonePortamentoVolumeSlide(Player& p, ChannelState& ch, uint8_t value) {
  pertick::VolumeSlide(p, ch, value);
  SlideSounding(p, ch, ch.portaSpeed);
}

void VibratoVolumeSlide(Player& p, ChannelState& ch, uint8_t value) {
  pertick::VolumeSlide(p, ch, value);
  VibratoWith(p, ch, static_cast<uint8_t>(ch.vibratoDepth | ch.vibratoSpeed));
}

// 7xy: the voice plays the channel's volume swung by the wave (the first half louder); the
// channel's own volume comes back at the next row. The ramp's halves follow the vibrato's phase,
// as the trackers have it.
void Tremolo(Player& p, ChannelState& ch, uint8_t parameter) {
  TrackerChannel& extra = Extra(p, ch);
  const uint8_t phase = extra.tremoloPos;
  const int delta = WaveValue(extra.tremoloWave, phase, static_cast<uint8_t>(ch.vibratoPos)) *
                    (parameter & 0x0F) / 64;
  const int v = extra.tremoloVolume + ((phase & kNegativeHalf) != 0 ? -delta : delta);
  ch.volume = static_cast<uint16_t>(v < 0 ? 0 : (v > kMaxVolume ? kMaxVolume : v));
  extra.tremoloPos = static_cast<uint8_t>(phase + (parameter & 0xF0) / 4);
}

// ECy: the channel falls silent at tick y.
void NoteCut(Player&, ChannelState& ch, uint8_t value) {
  if (AtTick(ch, value)) ch.volume = 0;
}

}  // namespace

uint8_t WaveValue(uint8_t wave, uint8_t phase, uint8_t rampHalf) {
  const uint8_t step = static_cast<uint8_t>((phase >> 2) & 31);
  switch (wave & 3) {
    case 0: return sineTable[step];
    case 1: {
      const uint8_t ramp = static_cast<uint8_t>(step * 8);
      return (rampHalf & kNegativeHalf) != 0 ? static_cast<uint8_t>(255 - ramp) : ramp;
    }
    default:  // 2 square; 3 also, as the trackers play it
      return 255;
  }
}

// The card rules' own handlers where both rule sets play an effect alike.
const EffectHandler trackerTickHandlers[16] = {
    pertick::Arpeggio,          // 0xy
    pertick::PortamentoUp,      // 1xx
    pertick::PortamentoDown,    // 2xx
    TonePortamento,             // 3xx
    Vibrato,                    // 4xy
    TonePortamentoVolumeSlide,  // 5xy
    VibratoVolumeSlide,         // 6xy
    Tremolo,                    // 7xy
    NoAction,                   // 8xx: at row start
    NoAction,                   // 9xx: at row start
    pertick::VolumeSlide,       // Axy
    NoAction,                   // Bxx: at row start
    NoAction,                   // Cxx: at row start
    NoAction,                   // Dxy: at row start
    NoAction,                   // Exy: the second table
    NoAction,                   // Fxx: at row start
};

const EffectHandler trackerTickExtendedHandlers[16] = {
    NoAction,            // E0y
    NoAction,            // E1y: at row start
    NoAction,            // E2y: at row start
    NoAction,            // E3y: at row start
    NoAction,            // E4y: at row start
    NoAction,            // E5y: at row start
    NoAction,            // E6y: at row start
    NoAction,            // E7y: at row start
    NoAction,            // E8y: at row start
    pertick::Retrigger,  // E9y
    NoAction,            // EAy: at row start
    NoAction,            // EBy: at row start
    NoteCut,             // ECy
    pertick::NoteDelay,  // EDy
    NoAction,            // EEy: at row start
    NoAction,            // EFy
};

}  // namespace trombulato
