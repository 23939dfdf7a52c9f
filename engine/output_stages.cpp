#include "engine/output_stages.h"

#include "card/card_interface.h"
#include "card/voice_registers.h"
#include "engine/state/tables.h"

namespace trombulato {
namespace {

constexpr uint16_t kHighestVolumeIndex = 63;

// The card volume word of a channel volume. A volume of 64 (or a scale above 64) would index past
// the table's end; it plays as the loudest entry.
uint16_t VolumeWord(const PlayerState& s, uint16_t volume) {
  const uint16_t index = ScaleVolume(volume, s.volumeScale);
  return volumeTable[index > kHighestVolumeIndex ? kHighestVolumeIndex : index];
}

uint32_t Offset(const ChannelState& ch, uint16_t offset) {
  return ch.dramStart + offset;
}

void WriteLoop(Player& p, const ChannelState& ch) {
  WriteSelectedLoopEnd(p, Offset(ch, ch.sampleEnd));
  WriteSelectedLoopStart(p, Offset(ch, ch.loopStart));
}

bool SampleChanged(const ChannelState& ch) {
  return ch.sampleNum != ch.prevSampleNum;
}

void StartNote(Player& p, const ChannelState& ch) {
  StopSelectedVoice(p);
  SettleDelay(p);
  WriteSelectedPosition(p, Offset(ch, ch.startOffset));
  SettleDelay(p);
  // The same sample again: the loop registers still hold what its earlier note wrote.
  if (SampleChanged(ch)) {
    WriteLoop(p, ch);
    StopSelectedVoice(p);
  }
}

// How far the voice has got into the sample it was playing, from the position read back.
uint16_t PlayedDistance(Player& p, const ChannelState& ch) {
  // The distance is taken in 16 bits, as the sample fields are.
  const uint16_t position = static_cast<uint16_t>(ReadSelectedPosition(p));
  const PlayerState& s = p.state;
  // Without an earlier sample there is no start to measure from: the new sample starts at 0.
  if (ch.prevSampleNum == 0 || ch.prevSampleNum > kSampleSlots ||
      ch.prevSampleNum > s.sampleCount) {
    return 0;
  }
  const uint16_t previousStart =
      static_cast<uint16_t>(s.sampleInfo.sampleDramAddr[ch.prevSampleNum - 1] & 0xFFFF);
  return static_cast<uint16_t>(position - previousStart);
}

// The voice plays on in the new sample at the distance it had reached in the old one.
void ChangeSample(Player& p, ChannelState& ch) {
  if (ch.sampleEnd == 0) {
    // A sample without data has no byte to go on at: the voice stops instead of being pointed
    // 65,535 bytes past the sample.
    StopSelectedVoice(p);
    SettleDelay(p);
    return;
  }
  uint16_t distance = PlayedDistance(p, ch);
  if (distance >= ch.sampleEnd) distance = static_cast<uint16_t>(ch.sampleEnd - 1);
  if (ch.startOffset == 0) ch.startOffset = distance;  // an offset on the same row wins
  WriteSelectedPosition(p, Offset(ch, ch.startOffset));
  SettleDelay(p);
  WriteLoop(p, ch);
  StartSelectedVoice(p, static_cast<uint8_t>(ch.voiceMode & 0xFF));
  SettleDelay(p);
}

void WriteVolume(Player& p, ChannelState& ch) {
  const PlayerState& s = p.state;
  if (ch.volume != ch.prevVolume) ch.vuLevel = ch.volume;
  const uint16_t from = VolumeWord(s, ch.prevVolume);
  const uint16_t to = VolumeWord(s, ch.volume);
  // The ramp registers hold only a word's high byte: within one byte there is nothing to ramp.
  if ((from >> 8) == (to >> 8)) {
    StopSelectedRamp(p);
    WriteSelectedVolume(p, to);
  } else {
    RampSelectedVolume(p, from, to);
  }
}

int SongVoices(const PlayerState& s) {
  return s.channelCount < kChannelRecords ? s.channelCount : kChannelRecords;
}

}  // namespace

void VolumeStage(Player& p) {
  PlayerState& s = p.state;
  const int voices = SongVoices(s);
  for (int c = 0; c < voices; ++c) {
    ChannelState& ch = s.channels[c];
    SelectVoice(p, static_cast<uint8_t>(c));
    const bool faded = ch.trigger == kTriggerRestart ||
                       (ch.trigger == kTriggerSampleChange && SampleChanged(ch)) ||
                       (ch.trigger == kTriggerNone && ch.startOffset != 0);
    if (!faded) continue;
    const uint16_t from = VolumeWord(s, ch.prevVolume);
    ch.prevVolume = 0;  // the voice stage then ramps up from silence
    RampSelectedVolume(p, from, volumeTable[0]);
  }
}

void VoiceStage(Player& p) {
  PlayerState& s = p.state;
  const int voices = SongVoices(s);
  // subStep doubles once per channel: it ends at 2^channelCount, past both stages' counts.
  s.subStep = 1;
  for (int c = 0; c < voices; ++c) {
    ChannelState& ch = s.channels[c];
    SelectVoice(p, static_cast<uint8_t>(c));
    if (ch.trigger == kTriggerRestart) {
      StartNote(p, ch);
    } else if (ch.trigger == kTriggerSampleChange) {
      if (SampleChanged(ch)) ChangeSample(p, ch);
    } else if (ch.startOffset != 0) {
      // A jump within the playing sample: no stop, loop and voice control stay.
      WriteSelectedPosition(p, Offset(ch, ch.startOffset));
      SettleDelay(p);
    }
    WriteVolume(p, ch);
    WriteSelectedFrequency(p, ch.freqControl);
    s.subStep = static_cast<uint16_t>(s.subStep * 2);
  }
  // All new notes start together, after every voice has its registers.
  for (int c = 0; c < voices; ++c) {
    ChannelState& ch = s.channels[c];
    SelectVoice(p, static_cast<uint8_t>(c));
    if (ch.trigger == kTriggerRestart) {
      StartSelectedVoice(p, static_cast<uint8_t>(ch.voiceMode & 0xFF));
      SettleDelay(p);
    }
    ch.trigger = kTriggerNone;
    ch.startOffset = 0;
  }
}

}  // namespace trombulato
