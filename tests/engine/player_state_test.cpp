// The state block: the layout host programs see through the shared pointers, the values at
// program start, and the song-position reset.

#include "engine/state/player_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

namespace trombulato {
namespace {

// The channel record, word by word, as host programs read it.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(ChannelState, dramStart) == 0);
static_assert(offsetof(ChannelState, volume) == 6);
static_assert(offsetof(ChannelState, prevVolume) == 8);
static_assert(offsetof(ChannelState, finetuneRow) == 10);
static_assert(offsetof(ChannelState, loopStart) == 12);
static_assert(offsetof(ChannelState, loopLength) == 14);
static_assert(offsetof(ChannelState, sampleEnd) == 16);
static_assert(offsetof(ChannelState, period) == 18);
static_assert(offsetof(ChannelState, parameter) == 21);
static_assert(offsetof(ChannelState, vibratoPos) == 22);
static_assert(offsetof(ChannelState, vibratoSpeed) == 25);
static_assert(offsetof(ChannelState, portaTarget) == 26);
static_assert(offsetof(ChannelState, portaSpeed) == 28);
static_assert(offsetof(ChannelState, tick) == 30);
static_assert(offsetof(ChannelState, sampleNum) == 32);
static_assert(offsetof(ChannelState, prevSampleNum) == 34);
static_assert(offsetof(ChannelState, arpPhase) == 42);
static_assert(offsetof(ChannelState, trigger) == 44);
static_assert(offsetof(ChannelState, voiceMode) == 46);
static_assert(offsetof(ChannelState, startOffset) == 48);
static_assert(sizeof(PlayerState::channels) == 8 * 52);

// The sample and effect arrays lie one after the other without gaps.
static_assert(offsetof(SampleInfo, sampleVolume) == 124 + 62);
static_assert(offsetof(SampleInfo, sampleFinetune) == 124 + 2 * 62);
static_assert(offsetof(SampleInfo, sampleLoopStart) == 124 + 3 * 62);
static_assert(offsetof(EffectTables, effectVolume) == 252 + 126);
static_assert(offsetof(EffectTables, effectLoopStart) == 252 + 2 * 126);
static_assert(sizeof(EffectTables) == 252 + 4 * 126);

// A state block built in zeroed memory, so that padding compares as zero too.
struct Block {
  alignas(PlayerState) unsigned char bytes[sizeof(PlayerState)] = {};
  PlayerState* state = new (bytes) PlayerState;
};

TEST(PlayerState, StartsAllZeroButTheFixedDefaults) {
  Block b;
  PlayerState& s = *b.state;
  EXPECT_EQ(s.volumeScale, 64);
  EXPECT_EQ(s.channelCount, 4);
  EXPECT_EQ(s.basePort, 0x220);
  EXPECT_EQ(s.effectVolumeScale, 64);
  EXPECT_EQ(s.nextEffectVoice, 8);
  EXPECT_EQ(s.sampleCount, 31);
  s.volumeScale = s.channelCount = s.basePort = 0;
  s.effectVolumeScale = s.nextEffectVoice = s.sampleCount = 0;
  const unsigned char zero[sizeof(PlayerState)] = {};
  EXPECT_EQ(std::memcmp(b.bytes, zero, sizeof zero), 0) << "a field starts other than 0";
}

TEST(PlayerState, ResetSongPositionSetsFourFieldsAndNothingElse) {
  Block actual, expected;
  for (size_t i = 0; i < sizeof(PlayerState); ++i)
    actual.bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  actual.state->breakRow = 10;  // a break left pending by the last song survives
  std::memcpy(expected.bytes, actual.bytes, sizeof(PlayerState));
  expected.state->row = 64;
  expected.state->orderPos = 0;
  expected.state->speed = 6;
  expected.state->tickCountdown = 1;

  ResetSongPosition(*actual.state);
  EXPECT_EQ(std::memcmp(actual.bytes, expected.bytes, sizeof(PlayerState)), 0);
  EXPECT_EQ(actual.state->breakRow, 10);
}

}  // namespace
}  // namespace trombulato
