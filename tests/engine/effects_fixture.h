#pragma once
// A player for the effect tests: patterns written straight into one memory block, samples set in
// the sample table, and the song driven one song tick at a time (virtual time without the card).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/sequencer.h"
#include "engine/tables.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/recording_bus.h"
#include "tests/support/module_builder.h"

namespace trombulato::testing {

// DOS with nothing but one block of memory at a fixed segment.
class PatternBlockDos : public Dos {
 public:
  static constexpr uint16_t kSegment = 0x2000;
  explicit PatternBlockDos(size_t bytes) : memory_(bytes) {}

  bool Open(const char*, uint16_t*) override { return false; }
  uint16_t Read(uint16_t, uint8_t*, uint16_t) override { return 0; }
  void Rewind(uint16_t) override {}
  void Close(uint16_t) override {}
  bool Allocate(uint16_t, uint16_t*) override { return false; }
  void Free(uint16_t) override {}
  uint8_t* Memory(uint16_t segment) override {
    return segment == kSegment ? memory_.data() : nullptr;
  }
  std::string GetEnv(const char*) override { return {}; }
  int Execute(const char*, const char*) override { return -1; }
  [[noreturn]] void Terminate(int) override { __builtin_trap(); }

 private:
  std::vector<uint8_t> memory_;
};

// Song of `patterns` patterns played in order 0, 1, 2, ...; speed 6 after the reset.
struct EffectsRig {
  explicit EffectsRig(uint16_t channels = 4, int patterns = 4)
      : dos(size_t(patterns) * channels * 256), player(bus, pc, dos) {
    bus.SetRecording(false);  // the card's ports go nowhere; the timer's reach the machine
    PlayerState& s = player.state;
    BuildFreqTable(s);
    s.channelCount = channels;
    s.patternSegment = PatternBlockDos::kSegment;
    s.songLength = static_cast<uint8_t>(patterns);
    for (int i = 0; i < patterns; ++i) s.orderTable[i] = static_cast<uint8_t>(i);
    ResetSongPosition(s);
  }

  void Cell(int pattern, int row, int channel, uint8_t sample, uint16_t period, uint8_t command,
            uint8_t parameter) {
    const PlayerState& s = player.state;
    uint8_t* at = dos.Memory(PatternBlockDos::kSegment) + pattern * s.channelCount * 256 +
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
  PatternBlockDos dos;
  Player player;
};

}  // namespace trombulato::testing
