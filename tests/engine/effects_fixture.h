#pragma once
// A player for the effect tests: patterns written straight into one memory block, samples set in
// the sample table, and the song driven one song tick at a time (virtual time without the card).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/effects.h"
#include "engine/sequencer.h"
#include "engine/state/player.h"
#include "engine/state/tables.h"
#include "platform/pc.h"
#include "platform/recording_bus.h"
#include "tests/support/module_builder.h"
#include "tests/support/null_dos.h"

namespace trombulato::testing {

constexpr uint16_t kFinetuneNeg8 = 8 * kPeriodRowBytes;  // row of finetune -8: 907 .. 120

// Runs one handler of a table pair on the channel as the engine does: an extended command goes to
// the extended table by its parameter's upper nibble, with the lower nibble as its value.
inline void RunHandler(Player& p, ChannelState& ch, uint8_t command, uint8_t parameter,
                       const EffectHandler (&handlers)[16],
                       const EffectHandler (&extendedHandlers)[16]) {
  ch.command = command;
  ch.parameter = parameter;
  if (command == kCommandExtended) {
    extendedHandlers[parameter >> 4](p, ch, parameter & 0x0F);
  } else {
    handlers[command](p, ch, parameter);
  }
}

// Song of `patterns` patterns played in order 0, 1, 2, ...; speed 6 after the reset.
struct EffectsRig {
  explicit EffectsRig(uint16_t channels = 4, int patterns = 4)
      : dos(size_t(patterns) * channels * 256), player(bus, pc, dos) {
    bus.SetRecording(false);  // the card's ports go nowhere; the timer's reach the machine
    PlayerState& s = player.state;
    BuildFreqTable(s);
    s.channelCount = channels;
    s.patternSegment = fakes::OneBlockDos::kSegment;
    s.songLength = static_cast<uint8_t>(patterns);
    for (int i = 0; i < patterns; ++i) s.orderTable[i] = static_cast<uint8_t>(i);
    ResetSongPosition(s);
  }

  void Cell(int pattern, int row, int channel, uint8_t sample, uint16_t period, uint8_t command,
            uint8_t parameter) {
    const PlayerState& s = player.state;
    uint8_t* at = dos.Memory(fakes::OneBlockDos::kSegment) + pattern * s.channelCount * 256 +
                  row * s.channelCount * 4 + channel * 4;
    ModuleBuilder::EncodeCell(at, sample, period, command, parameter);
  }
  // Lengths in bytes, as the sample table holds them.
  void Sample(int number, uint16_t length, uint16_t volume, uint16_t finetune = 0,
              uint16_t loopStart = 0, uint16_t loopLength = 0) {
    SampleInfo& info = player.state.sampleInfo;
    info.sampleDramAddr[number - 1] = 0x1000u * number;
    info.sampleLength[number - 1] = length;
    info.sampleVolume[number - 1] = volume;
    info.sampleFinetune[number - 1] = finetune;
    info.sampleLoopStart[number - 1] = loopStart;
    info.sampleLoopLength[number - 1] = loopLength;
  }

  void Tick() { SongTick(player); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  ChannelState& ch(int c) { return player.state.channels[c]; }
  PlayerState& state() { return player.state; }
  uint16_t Freq(uint16_t period) const { return player.state.freqTable[period]; }

  EmulatedPc pc;
  RecordingBus bus{&pc.bus()};
  fakes::OneBlockDos dos;
  Player player;
};

}  // namespace trombulato::testing
