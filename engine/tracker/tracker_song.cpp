#include "card/card_interface.h"
#include "engine/effect_handlers.h"
#include "engine/output_stages.h"
#include "engine/periods.h"
#include "engine/row_steps.h"
#include "engine/timer.h"
#include "engine/tracker/tracker_effects.h"
#include "engine/tracker/tracker_rules.h"

// The tracker rules' song tick: the row's cells as the trackers read them, and after every row
// time the trackers' move to the next row, in which a pattern delay, a pattern loop, a position
// jump and a pattern break meet.

namespace trombulato {
namespace {

constexpr uint32_t kIntervalTimerHz = 1193182;
// 5 * 1,193,182: the denominator of bpm * 2/5 ticks a second over 1,193,182 / 1193 interrupts.
constexpr uint32_t kTempoDenominator = 5 * kIntervalTimerHz;
constexpr uint8_t kAllChannels = 0xFF;

// A row's own pitch and volume from its first tick: what a vibrato, an arpeggio or a tremolo of
// the row before left in the voice is taken back.
void TakeBackOffsets(Player& p, ChannelState& ch) {
  if (ch.command == kCommandTremolo) ch.volume = Extra(p, ch).tremoloVolume;
  ch.freqControl = FreqOf(p.state, ch.period);
}

void PlayCell(Player& p, ChannelState& ch, const PatternCell& cell) {
  PlayerState& s = p.state;
  TrackerChannel& extra = Extra(p, ch);
  ch.prevVolume = ch.volume;
  TakeBackOffsets(p, ch);
  if (cell.sample != 0) TakeSample(s, ch, cell.sample);
  // E5x sets the finetune the cell's own note plays at.
  if (cell.command == kCommandExtended && (cell.parameter >> 4) == kSubFinetune) {
    SetFinetune(ch, cell.parameter & 0x0F);
  }
  if (cell.period != 0) {
    const uint16_t vibratoPhase = ch.vibratoPos;
    if (TakeNote(s, ch, cell)) {
      if ((extra.vibratoWave & kWaveKeepsPhase) != 0) ch.vibratoPos = vibratoPhase;
      if ((extra.tremoloWave & kWaveKeepsPhase) == 0) extra.tremoloPos = 0;
    }
  }
  ch.arpPhase = 0;
  ch.command = cell.command;
  ch.parameter = cell.parameter;
  RunEffect(p, ch, cell.command, cell.parameter, trackerRowStartHandlers,
            trackerRowStartExtendedHandlers);
  ch.tick = 0;
}

void ReadRow(Player& p) {
  PlayerState& s = p.state;
  TrackerState& t = p.tracker;
  if (s.row >= kRowsPerPattern) FetchPattern(s);
  t.row = s.row;
  t.order = static_cast<uint16_t>(s.orderPos - 1);  // the fetch moved it past the pattern's
  ++t.rowsRead;
  t.loopsAtRead = 0;
  for (int c = 0; c < kChannelRecords; ++c) {
    t.loopsAtRead |= uint32_t{t.channels[c].loopCount & 0x0Fu} << (4 * c);
  }
  t.loopJump = false;
  t.positionJump = false;
  t.delaySet = 0;
  const uint16_t orderPos = s.orderPos;
  PatternCell cells[kChannelRecords];
  ReadRowCells(p, cells);
  const int channels = SongChannels(s);
  for (int c = 0; c < channels; ++c) PlayCell(p, s.channels[c], cells[c]);
  // A loop that jumps keeps the song in its pattern: a break or jump of the same row waits for
  // the loop's last pass.
  if (t.loopJump && t.positionJump) {
    t.positionJump = false;
    s.orderPos = orderPos;
    s.breakRow = 0;
  }
}

// A row time of a pattern delay after the first: no cell is read and nothing starts; the ticks
// count from the row's first again.
void RepeatRow(Player& p) {
  PlayerState& s = p.state;
  p.tracker.row = s.row;
  const int channels = SongChannels(s);
  for (int c = 0; c < channels; ++c) {
    ChannelState& ch = s.channels[c];
    ch.prevVolume = ch.volume;
    TakeBackOffsets(p, ch);
    ch.arpPhase = 0;
    ch.tick = 0;
  }
}

// After every row time, read or repeated: the next row is the one below, or the same while a
// pattern delay lasts, or a pattern loop's start; a position jump, a pattern break or the end of
// the pattern fetch the next pattern now. So a delay in a row that jumps is spent at the row
// jumped to, and the song goes on below it.
void RowEnd(Player& p) {
  PlayerState& s = p.state;
  TrackerState& t = p.tracker;
  const uint16_t row = t.row;
  uint16_t next = static_cast<uint16_t>(row + 1);
  if (t.delaySet != 0) {
    t.delayLeft = t.delaySet;
    t.delaySet = 0;
  }
  if (t.delayLeft != 0 && --t.delayLeft != 0) next = row;
  if (t.loopJump) {
    t.loopJump = false;
    next = t.loopTarget;
  }
  if (t.positionJump || next >= kRowsPerPattern) {
    t.positionJump = false;
    s.row = kRowsPerPattern;
    FetchPattern(s);
    return;
  }
  const uint32_t rowBytes = uint32_t{s.channelCount} * kCellBytes;
  s.rowPointer = s.rowPointer - row * rowBytes + next * rowBytes;
  s.row = next;
}

void Start(Player& p) {
  TrackerState& t = p.tracker;
  t = TrackerState{};
  for (int c = 0; c < kChannelRecords; ++c) t.channels[c].pan = AmigaPan(c);
  t.panPending = kAllChannels;
  t.tempo = kTrackerStartTempo;
  p.state.phaseStep = TrackerPhaseStep(kTrackerStartTempo);  // the accumulator starts at 0
}

void TrackerSongTick(Player& p) {
  PlayerState& s = p.state;
  if (--s.tickCountdown != 0) {
    TickEffects(p, trackerTickHandlers, trackerTickExtendedHandlers);
    return;
  }
  s.tickCountdown = s.speed;
  if (p.tracker.delayLeft != 0) {
    RepeatRow(p);
  } else {
    ReadRow(p);
  }
  RowEnd(p);
}

// The pans that 8xx and E8x set (and the start's) reach the voices before the notes of the tick
// start.
void TrackerVoiceStage(Player& p) {
  TrackerState& t = p.tracker;
  const int channels = SongChannels(p.state);
  for (int c = 0; c < channels; ++c) {
    if ((t.panPending & (1u << c)) != 0) {
      SetVoicePan(p, static_cast<uint8_t>(c), t.channels[c].pan);
    }
  }
  t.panPending = 0;
  VoiceStage(p);
}

}  // namespace

// floor(n * 2^32 / d) for n < d < 2^31, by long division in 32 bits (the DOS build has no 64-bit
// division).
uint32_t Fraction(uint32_t n, uint32_t d) {
  uint32_t remainder = n;
  uint32_t q = 0;
  for (int bit = 0; bit < 32; ++bit) {
    remainder <<= 1;
    q <<= 1;
    if (remainder >= d) {
      remainder -= d;
      q |= 1;
    }
  }
  return q;
}

uint32_t TrackerPhaseStep(uint8_t bpm) {
  return Fraction(uint32_t{bpm} * 2 * kTimerDivisor, kTempoDenominator);
}

void SetTrackerTempo(Player& p, uint8_t bpm) {
  PlayerState& s = p.state;
  const uint32_t step = TrackerPhaseStep(bpm);
  // A tempo comes at a tick, whose carry left less than one step in the accumulator: the time
  // since the tick's exact moment, which at the new tempo is another part of a tick.
  if (s.phaseAcc < s.phaseStep) {
    s.phaseAcc = static_cast<uint32_t>((uint64_t{Fraction(s.phaseAcc, s.phaseStep)} * step) >> 32);
  }
  s.phaseStep = step;
  p.tracker.tempo = bpm;
}

uint8_t AmigaPan(int channel) {
  // Left, right, right, left: channels 1 and 2 of every four are on the right.
  const int k = channel & 3;
  return (k == 1 || k == 2) ? uint8_t{15} : uint8_t{0};
}

const SongRules trackerRules = {Start, TrackerSongTick, TrackerVoiceStage};

}  // namespace trombulato
