#include "engine/sequencer.h"

#include "engine/effects.h"
#include "engine/periods.h"
#include "engine/state/tables.h"
#include "loader/module_layout.h"

namespace trombulato {
namespace {

constexpr uint8_t kRestartLimit = 120;  // a restart position from here up restarts at 0
constexpr uint8_t kCommandTonePorta = 0x03;
constexpr uint8_t kCommandTonePortaSlide = 0x05;
constexpr uint8_t kCommandFirstRefresh = 0x07;
constexpr uint8_t kSubNoteCut = 0x0C;
constexpr uint8_t kSubNoteDelay = 0x0D;
constexpr uint16_t kMaxSampleVolume = 63;
constexpr uint16_t kLoopLengthOnce = 2;  // a loop of 2 bytes or less is no loop

void FetchPattern(PlayerState& s) {
  s.orderPos = OrderPosToFetch(s, s.orderPos);
  const uint32_t pattern = s.orderTable[s.orderPos];
  const uint32_t rowBytes = uint32_t{s.channelCount} * kCellBytes;
  s.row = s.breakRow;
  s.rowPointer = pattern * rowBytes * kRowsPerPattern + uint32_t{s.breakRow} * rowBytes;
  s.breakRow = 0;
  ++s.orderPos;
}

void TakeSample(PlayerState& s, ChannelState& ch, uint8_t number) {
  const SampleInfo& info = s.sampleInfo;
  const int i = number - 1;
  ch.prevSampleNum = ch.sampleNum;
  ch.sampleNum = number;
  ch.volume = info.sampleVolume[i] > kMaxSampleVolume ? kMaxSampleVolume : info.sampleVolume[i];
  ch.trigger = kTriggerSampleChange;
  ch.dramStart = info.sampleDramAddr[i];
  // Only 16 finetune rows exist: the byte's high bits are dropped.
  ch.finetuneRow = static_cast<uint16_t>((info.sampleFinetune[i] & 0x0F) * kPeriodRowBytes);
  ch.voiceMode = 0;
  ch.sampleEnd = info.sampleLength[i];
  ch.loopStart = info.sampleLoopStart[i];
  ch.loopLength = info.sampleLoopLength[i];
  if (ch.loopLength > kLoopLengthOnce) {
    ch.voiceMode = 8;
    // Summed in 32 bits: a damaged loop must not wrap round to a short end.
    const uint32_t loopEnd = uint32_t{ch.loopStart} + ch.loopLength;
    if (loopEnd <= ch.sampleEnd) ch.sampleEnd = static_cast<uint16_t>(loopEnd);
  }
}

void TakeNote(PlayerState& s, ChannelState& ch, const PatternCell& cell) {
  const uint16_t target =
      PeriodAt(static_cast<uint16_t>(ch.finetuneRow + NoteByteOfPeriod(cell.period)));
  ch.portaTarget = target;
  if (cell.command == kCommandTonePorta || cell.command == kCommandTonePortaSlide) {
    ch.vuLevel = ch.volume;  // the slide goes on from the playing note
    return;
  }
  const bool delayed = cell.command == kCommandExtended && (cell.parameter >> 4) == kSubNoteDelay &&
                       (cell.parameter & 0x0F) != 0;
  if (delayed) {
    ch.trigger = kTriggerNone;  // the delay's tick starts it
    return;
  }
  ch.trigger = kTriggerRestart;
  ch.vibratoPos = 0;
  ch.period = target;
  ch.freqControl = FreqOf(s, target);
}

void PlayCell(Player& p, ChannelState& ch, const PatternCell& cell) {
  PlayerState& s = p.state;
  ch.prevVolume = ch.volume;
  // A sample number the module's layout does not have names no sample.
  if (cell.sample != 0 && cell.sample <= s.sampleCount && cell.sample <= kSampleSlots) {
    TakeSample(s, ch, cell.sample);
  }
  if (cell.period != 0) TakeNote(s, ch, cell);
  ch.arpPhase = 0;
  ch.command = cell.command;
  ch.parameter = cell.parameter;

  const bool extended = cell.command == kCommandExtended;
  const uint8_t sub = static_cast<uint8_t>(cell.parameter >> 4);
  // Commands from 7 on take back a pitch offset that vibrato or arpeggio left; note cut and note
  // delay keep it, as do 0 to 6.
  if (cell.command >= kCommandFirstRefresh &&
      !(extended && (sub == kSubNoteCut || sub == kSubNoteDelay))) {
    ch.freqControl = FreqOf(s, ch.period);
  }
  if (extended) {
    rowStartExtendedHandlers[sub](p, ch, static_cast<uint8_t>(cell.parameter & 0x0F));
  } else {
    rowStartHandlers[cell.command](p, ch, cell.parameter);
  }
  ch.tick = 0;
}

}  // namespace

uint16_t OrderPosToFetch(const PlayerState& s, uint16_t orderPos) {
  if (orderPos < PlayedLength(s.songLength)) return orderPos;
  return s.restartPos < kRestartLimit ? s.restartPos : 0;
}

void SongTick(Player& p) {
  PlayerState& s = p.state;
  --s.tickCountdown;
  if (s.tickCountdown == 0) {
    RowStep(p);
  } else {
    EffectStep(p);
  }
}

void RowStep(Player& p) {
  PlayerState& s = p.state;
  s.tickCountdown = s.speed;
  if (s.row >= kRowsPerPattern) FetchPattern(s);

  const int channels = s.channelCount < kChannelRecords ? s.channelCount : kChannelRecords;
  // A break to row 64 or 65 leaves one row past the pattern's end; it is read as an empty row, so
  // nothing beyond the pattern (and perhaps the block) is read. So is a row without a block. The
  // row's cells come out of the pattern block into the program's own memory.
  uint8_t cells[kChannelRecords * kCellBytes] = {};
  if (s.row < kRowsPerPattern && s.patternSegment != 0) {
    p.dos.CopyFromBlock(s.patternSegment, s.rowPointer, cells,
                        static_cast<uint16_t>(channels * kCellBytes));
  }
  for (int c = 0; c < channels; ++c) {
    PlayCell(p, s.channels[c], DecodeCell(cells + c * kCellBytes));
  }
  ++s.row;
  s.rowPointer += uint32_t{s.channelCount} * kCellBytes;
}

}  // namespace trombulato
