#include "engine/effect_handlers.h"
#include "engine/periods.h"
#include "engine/state/tables.h"
#include "engine/tracker/tracker_effects.h"
#include "engine/tracker/tracker_rules.h"

// The tracker rules' row-start handlers: the card rules' own where both play an effect alike,
// and the trackers' for the rest.

namespace trombulato {
namespace {

constexpr uint8_t kFirstTempo = 0x20;
constexpr uint16_t kLastRow = 63;  // a break further down goes to the next pattern's first row
constexpr uint8_t kLastPan = 15;

void PanPending(Player& p, const ChannelState& ch, uint8_t pan) {
  const int c = ChannelIndex(p, ch);
  p.tracker.channels[c].pan = pan;
  p.tracker.panPending = static_cast<uint8_t>(p.tracker.panPending | (1u << c));
}

// 7xy: like the vibrato's, each nibble of 0 keeps its remembered value; the ticks read depth and
// speed in force from the parameter, and swing the channel's own volume as the row left it.
void Tremolo(Player& p, ChannelState& ch, uint8_t value) {
  TrackerChannel& extra = Extra(p, ch);
  if ((value & 0x0F) != 0) extra.tremoloDepth = value & 0x0F;
  if ((value & 0xF0) != 0) extra.tremoloSpeed = value & 0xF0;
  ch.parameter = static_cast<uint8_t>(extra.tremoloDepth | extra.tremoloSpeed);
  extra.tremoloVolume = static_cast<uint8_t>(ch.volume);
}

// 8xx: 00 left to FF right, to the nearest of the card's 16 positions.
void Pan(Player& p, ChannelState& ch, uint8_t value) {
  PanPending(p, ch, static_cast<uint8_t>((value * kLastPan + 127) / 255));
}

// 9xx: 900 starts at the offset given last.
void SampleOffset(Player& p, ChannelState& ch, uint8_t value) {
  TrackerChannel& extra = Extra(p, ch);
  if (value != 0) extra.sampleOffset = value;
  rowstart::SampleOffset(p, ch, extra.sampleOffset);
}

// Bxx: a pattern break in an earlier channel of the row is forgotten, one in a later channel
// still picks the row.
void PositionJump(Player& p, ChannelState& ch, uint8_t value) {
  rowstart::PositionJump(p, ch, value);
  p.state.breakRow = 0;
  p.tracker.positionJump = true;
}

// Dxy: two decimal digits (the low one may pass 9: D1A is row 20); a row past the pattern's last
// is the next pattern's first.
void PatternBreak(Player& p, ChannelState&, uint8_t value) {
  const uint16_t row = static_cast<uint16_t>((value >> 4) * 10 + (value & 0x0F));
  p.state.breakRow = row > kLastRow ? uint16_t{0} : row;
  p.tracker.positionJump = true;
}

// Fxx: F01..F1F the speed, as the card rules have it; F20..FFF the tempo at its own rate.
void SpeedOrTempo(Player& p, ChannelState& ch, uint8_t value) {
  rowstart::Speed(p, ch, value);
  if (value >= kFirstTempo) SetTrackerTempo(p, value);
}

// E1y, E2y: the slid period is heard from this tick on.
void FinePortamentoUp(Player& p, ChannelState& ch, uint8_t value) {
  rowstart::FinePortamentoUp(p, ch, value);
  ch.freqControl = FreqOf(p.state, ch.period);
}

void FinePortamentoDown(Player& p, ChannelState& ch, uint8_t value) {
  rowstart::FinePortamentoDown(p, ch, value);
  ch.freqControl = FreqOf(p.state, ch.period);
}

void Glissando(Player& p, ChannelState& ch, uint8_t value) {
  Extra(p, ch).glissando = value != 0 ? 1 : 0;
}

void VibratoWave(Player& p, ChannelState& ch, uint8_t value) {
  Extra(p, ch).vibratoWave = value & 0x07;
}

// E5x: the row step has set it before the cell's note; a cell without a note sets it for the
// notes that follow without a sample number.
void Finetune(Player&, ChannelState& ch, uint8_t value) {
  SetFinetune(ch, value);
}

// E60 marks the row a loop goes back to; E6x jumps back there x times, counting on its channel.
void PatternLoop(Player& p, ChannelState& ch, uint8_t value) {
  TrackerState& t = p.tracker;
  TrackerChannel& extra = Extra(p, ch);
  if (value == 0) {
    extra.loopRow = static_cast<uint8_t>(t.row);
    return;
  }
  if (extra.loopCount == 0) {
    extra.loopCount = value;
  } else if (--extra.loopCount == 0) {
    return;
  }
  t.loopJump = true;
  t.loopTarget = extra.loopRow;
}

void TremoloWave(Player& p, ChannelState& ch, uint8_t value) {
  Extra(p, ch).tremoloWave = value & 0x07;
}

// E8x: the card's own 16 positions.
void PanPosition(Player& p, ChannelState& ch, uint8_t value) {
  PanPending(p, ch, value);
}

// E9x in a row without a note restarts the playing one at once too.
void Retrigger(Player&, ChannelState& ch, uint8_t value) {
  if (value != 0 && ch.trigger != kTriggerRestart) ch.trigger = kTriggerRestart;
}

// EC0 silences the channel at once; a later tick's cut is per tick.
void NoteCut(Player&, ChannelState& ch, uint8_t value) {
  if (value == 0) ch.volume = 0;
}

// EEx: the row lasts x + 1 row times; of two in a row the later channel's counts.
void PatternDelay(Player& p, ChannelState&, uint8_t value) {
  p.tracker.delaySet = static_cast<uint8_t>(value + 1);
}

}  // namespace

// The card rules' own handlers where both rule sets play an effect alike.
const EffectHandler trackerRowStartHandlers[16] = {
    rowstart::Arpeggio,        // 0xy
    NoAction,                  // 1xx: per tick
    NoAction,                  // 2xx: per tick
    rowstart::TonePortamento,  // 3xx
    rowstart::Vibrato,         // 4xy
    NoAction,                  // 5xy: per tick
    NoAction,                  // 6xy: per tick
    Tremolo,                   // 7xy
    Pan,                       // 8xx
    SampleOffset,              // 9xx
    NoAction,                  // Axy: per tick
    PositionJump,              // Bxx
    rowstart::SetVolume,       // Cxx
    PatternBreak,              // Dxy
    NoAction,                  // Exy: the second table
    SpeedOrTempo,              // Fxx
};

const EffectHandler trackerRowStartExtendedHandlers[16] = {
    NoAction,                  // E0y
    FinePortamentoUp,          // E1y
    FinePortamentoDown,        // E2y
    Glissando,                 // E3y
    VibratoWave,               // E4y
    Finetune,                  // E5y
    PatternLoop,               // E6y
    TremoloWave,               // E7y
    PanPosition,               // E8y
    Retrigger,                 // E9y
    rowstart::FineVolumeUp,    // EAy
    rowstart::FineVolumeDown,  // EBy
    NoteCut,                   // ECy
    NoAction,                  // EDy: the row step holds the note, the ticks start it
    PatternDelay,              // EEy
    NoAction,                  // EFy
};

}  // namespace trombulato
