#include "engine/effect_handlers.h"
#include "engine/effects.h"
#include "engine/periods.h"
#include "engine/state/tables.h"
#include "engine/timer.h"

// The row-start half of the tracker effects. RowStep calls one handler per channel and row, after
// the cell's sample and note are in the channel record and the frequency refresh has run.

namespace trombulato {
namespace {

constexpr uint16_t kMaxVolume = 63;
constexpr uint16_t kLastRowBeforeFetch = 63;  // RowStep's increment makes it 64: fetch a pattern
constexpr uint8_t kHighestBreak = 0x63;       // a break parameter from 0x64 up reads as 63
constexpr uint8_t kFirstTempo = 0x20;         // F20..FFF set the tempo, F01..F1F the speed

}  // namespace

void NoAction(Player&, ChannelState&, uint8_t) {}

namespace rowstart {

// 0xy: the base note and the notes x and y semitones above it, each at most note 35. The note
// comes from the channel's current period, which already holds a note of the same cell.
void Arpeggio(Player&, ChannelState& ch, uint8_t value) {
  const unsigned base = NoteByteOfPeriod(ch.period);
  const unsigned up1 = base + 2u * (value >> 4);
  const unsigned up2 = base + 2u * (value & 0x0F);
  const auto at = [&](unsigned noteByte) {
    const unsigned capped = noteByte > kHighestNoteByte ? kHighestNoteByte : noteByte;
    return PeriodAt(static_cast<uint16_t>(ch.finetuneRow + capped));
  };
  ch.arpPeriod[0] = at(base);
  ch.arpPeriod[1] = at(up1);
  ch.arpPeriod[2] = at(up2);
}

// 3xx: 300 goes on with the remembered speed. The ticks read the speed in force from parameter.
void TonePortamento(Player&, ChannelState& ch, uint8_t value) {
  const uint8_t speed = value != 0 ? value : static_cast<uint8_t>(ch.portaSpeed);
  ch.portaSpeed = speed;
  ch.parameter = speed;
}

// 4xy: each nibble of 0 keeps its remembered value. The speed is kept as x * 16, so the ticks
// read depth and speed in force from one parameter byte.
void Vibrato(Player&, ChannelState& ch, uint8_t value) {
  const uint8_t depth = (value & 0x0F) != 0 ? (value & 0x0F) : ch.vibratoDepth;
  const uint8_t speed = (value & 0xF0) != 0 ? (value & 0xF0) : ch.vibratoSpeed;
  ch.vibratoDepth = depth;
  ch.vibratoSpeed = speed;
  ch.parameter = static_cast<uint8_t>(depth | speed);
}

// 9xx: the offset in 256-byte steps, at most the last byte before sampleEnd. A channel with no
// sample data (sampleEnd 0) has no last byte: it gets 0, no offset.
void SampleOffset(Player&, ChannelState& ch, uint8_t value) {
  if (ch.sampleEnd == 0) {
    ch.startOffset = 0;
    return;
  }
  const uint16_t offset = static_cast<uint16_t>(value << 8);
  ch.startOffset = offset >= ch.sampleEnd ? static_cast<uint16_t>(ch.sampleEnd - 1) : offset;
}

// Bxx: breakRow stays, so a pattern break in the same row, in either channel, picks the row.
void PositionJump(Player& p, ChannelState&, uint8_t value) {
  p.state.row = kLastRowBeforeFetch;
  p.state.orderPos = value;
}

void SetVolume(Player&, ChannelState& ch, uint8_t value) {
  ch.volume = value > kMaxVolume ? kMaxVolume : value;
}

// Dxy: read as two decimal digits, but the low digit is not limited to 9 (D1A is row 20, D5F row
// 65). orderPos stays: the next pattern is the one that comes next anyway.
void PatternBreak(Player& p, ChannelState&, uint8_t value) {
  const uint8_t v = value > kHighestBreak ? kHighestBreak : value;
  p.state.row = kLastRowBeforeFetch;
  p.state.breakRow = static_cast<uint16_t>((v >> 4) * 10 + (v & 0x0F));
}

// Fxx: F00 does nothing (the song goes on). A speed applies to the current row already.
void Speed(Player& p, ChannelState&, uint8_t value) {
  if (value == 0 || value >= kFirstTempo) return;
  p.state.speed = value;
  p.state.tickCountdown = value;
}

// E1y: a slide past the highest note, or below period 0 (after a cut), stops at the highest note.
void FinePortamentoUp(Player&, ChannelState& ch, uint8_t value) {
  const uint16_t lo = LowestPeriod(ch);
  ch.period =
      (value > ch.period || ch.period - value < lo) ? lo : static_cast<uint16_t>(ch.period - value);
}

// E2y. Neither fine slide writes freqControl: the change is heard from the next event that
// recomputes it.
void FinePortamentoDown(Player&, ChannelState& ch, uint8_t value) {
  const uint16_t hi = HighestPeriod(ch);
  const unsigned p = unsigned{ch.period} + value;
  ch.period = p > hi ? hi : static_cast<uint16_t>(p);
}

void FineVolumeUp(Player&, ChannelState& ch, uint8_t value) {
  const unsigned v = unsigned{ch.volume} + value;
  ch.volume = v > kMaxVolume ? kMaxVolume : static_cast<uint16_t>(v);
}

void FineVolumeDown(Player&, ChannelState& ch, uint8_t value) {
  ch.volume = value > ch.volume ? uint16_t{0} : static_cast<uint16_t>(ch.volume - value);
}

}  // namespace rowstart

namespace {

// A tempo in beats a minute becomes whole ticks a second (2/5 of it) from the next interrupt on.
void SpeedOrTempo(Player& p, ChannelState& ch, uint8_t value) {
  rowstart::Speed(p, ch, value);
  if (value >= kFirstTempo) SetTickRate(p.state, static_cast<uint16_t>(value * 2 / 5));
}

}  // namespace

using namespace rowstart;

// 1, 2, 5, 6, A and E9, EC, ED act on the ticks only; 7, 8, E0, E3..E8, EE and EF not at all.
// RowStep sends E through the second table, so its entry here is never the one that runs.
const EffectHandler rowStartHandlers[16] = {
    Arpeggio,  NoAction,     NoAction, TonePortamento, Vibrato,  NoAction,
    NoAction,  NoAction,     NoAction, SampleOffset,   NoAction, PositionJump,
    SetVolume, PatternBreak, NoAction, SpeedOrTempo,
};

const EffectHandler rowStartExtendedHandlers[16] = {
    NoAction, FinePortamentoUp, FinePortamentoDown, NoAction, NoAction,     NoAction,
    NoAction, NoAction,         NoAction,           NoAction, FineVolumeUp, FineVolumeDown,
    NoAction, NoAction,         NoAction,           NoAction,
};

}  // namespace trombulato
