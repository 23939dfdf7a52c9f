#include "engine/sequencer.h"

#include "engine/effects.h"
#include "engine/periods.h"
#include "engine/row_steps.h"
#include "engine/state/tables.h"

namespace trombulato {
namespace {

constexpr uint8_t kRestartLimit = 120;  // a restart position from here up restarts at 0
constexpr uint8_t kCommandFirstRefresh = 0x07;
constexpr uint16_t kMaxSampleVolume = 63;
constexpr uint16_t kLoopLengthOnce = 2;  // a loop of 2 bytes or less is no loop

}  // namespace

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
  // A sample number the module's layout does not have names no sample.
  if (number > s.sampleCount || number > kSampleSlots) return;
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

bool TakeNote(PlayerState& s, ChannelState& ch, const PatternCell& cell) {
  const uint16_t target =
      PeriodAt(static_cast<uint16_t>(ch.finetuneRow + NoteByteOfPeriod(cell.period)));
  ch.portaTarget = target;
  if (cell.command == kCommandTonePorta || cell.command == kCommandTonePortaSlide) {
    ch.vuLevel = ch.volume;  // the slide goes on from the playing note
    return false;
  }
  const bool delayed = cell.command == kCommandExtended && (cell.parameter >> 4) == kSubNoteDelay &&
                       (cell.parameter & 0x0F) != 0;
  if (delayed) {
    ch.trigger = kTriggerNone;  // the delay's tick starts it
    return false;
  }
  ch.trigger = kTriggerRestart;
  ch.vibratoPos = 0;
  ch.period = target;
  ch.freqControl = FreqOf(s, target);
  return true;
}

void ReadRowCells(Player& p, PatternCell (&cells)[kChannelRecords]) {
  const PlayerState& s = p.state;
  const int channels = SongChannels(s);
  // The row's cells come out of the pattern block into the program's own memory.
  uint8_t bytes[kChannelRecords * kCellBytes] = {};
  if (s.row < kRowsPerPattern && s.patternSegment != 0) {
    p.dos.CopyFromBlock(s.patternSegment, s.rowPointer, bytes,
                        static_cast<uint16_t>(channels * kCellBytes));
  }
  for (int c = 0; c < kChannelRecords; ++c) cells[c] = DecodeCell(bytes + c * kCellBytes);
}

namespace {

void PlayCell(Player& p, ChannelState& ch, const PatternCell& cell) {
  PlayerState& s = p.state;
  ch.prevVolume = ch.volume;
  if (cell.sample != 0) TakeSample(s, ch, cell.sample);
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
  RunEffect(p, ch, cell.command, cell.parameter, rowStartHandlers, rowStartExtendedHandlers);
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

  PatternCell cells[kChannelRecords];
  ReadRowCells(p, cells);
  const int channels = SongChannels(s);
  for (int c = 0; c < channels; ++c) PlayCell(p, s.channels[c], cells[c]);
  ++s.row;
  s.rowPointer += uint32_t{s.channelCount} * kCellBytes;
}

}  // namespace trombulato
