// The bank on the software card: what the voices actually play.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "card/card_reset.h"
#include "effects/effect_bank.h"
#include "engine/timer.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"
#include "tests/effects/bank_fixture.h"
#include "tests/effects/song_rig.h"

namespace trombulato {
namespace {

using bank_test::PlaceSong;
using bank_test::SongDos;

constexpr uint16_t kOneBytePerFrame = 30720;  // frequency control 1024 at 20 voices
constexpr uint16_t kLoopStart = 100;
constexpr uint16_t kLoopLength = 200;

// 100 bytes at +90, a 200-byte loop body within -60..60, then 700 bytes at -120 beyond the loop
// end: each part has a level of its own, so the output shows which part plays. The card plays the
// byte at the loop end address itself (it is the point it lands on, and the partner of the last
// interpolation), so that byte repeats the body's first one, as a seamless loop has it.
std::vector<uint8_t> ThreePartSample() {
  std::vector<uint8_t> s(1000);
  for (int i = 0; i < 1000; ++i) {
    int v = i < kLoopStart ? 90 : i < kLoopStart + kLoopLength ? (i * 37) % 121 - 60 : -120;
    s[i] = static_cast<uint8_t>(static_cast<int8_t>(v));
  }
  s[kLoopStart + kLoopLength] = s[kLoopStart];
  return s;
}

struct CardBench {
  CardBench() {
    card.MapOn(pc.bus());
    card.SetDcFilter(false);  // a stopped voice then holds a constant level
    pc.AttachAudio(&card);
    pc.SetFrameSink([this](const int16_t* stereo, size_t frames, unsigned) {
      for (size_t i = 0; i < frames; ++i) left.push_back(stereo[2 * i]);
    });
    CardReset(p);
  }

  // The left channel of the next `frames` frames (20 active voices).
  std::vector<int> Render(size_t frames) {
    left.clear();
    pc.RunFor(uint64_t{frames} * 20 * kPitInputHz);
    return std::vector<int>(left.begin(), left.end());
  }

  bool Running(unsigned voice) const {
    return ((card.VoiceRegister(voice, 0x00) >> 8) & 0x03) == 0;
  }

  EmulatedPc pc;
  Gf1Card card;
  SongDos dos;
  Player p{pc.bus(), pc, dos};
  std::vector<int16_t> left;
};

bool Constant(const std::vector<int>& v, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (v[i] != v[from]) return false;
  return true;
}

int Changes(const std::vector<int>& v, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += v[i] != v[i - 1];
  return n;
}

TEST(EffectBankRender, OneShotStopsAtTheLoopEnd) {
  CardBench b;
  const std::vector<uint8_t> sample = ThreePartSample();
  ASSERT_EQ(AddEffectSample(b.p, sample.data(), 1000, 63, kLoopStart, kLoopLength, 0x00), 0);
  PlayEffect(b.p, 0, kOneBytePerFrame, 7, 0x00);
  const std::vector<int> out = b.Render(2000);
  ASSERT_EQ(out.size(), 2000u);

  const int head = out[50];
  ASSERT_GT(head, 1000);
  EXPECT_TRUE(Constant(out, 5, 95));
  EXPECT_GT(Changes(out, 110, 290), 150);  // the loop body plays once
  EXPECT_TRUE(Constant(out, 310, 2000));   // then the voice holds still at the end
  EXPECT_FALSE(b.Running(8));
  // The bytes beyond the loop end (-120, well below the body's -60) are never heard.
  for (int v : out) ASSERT_GT(v, -head * 8 / 10);
}

TEST(EffectBankRender, LoopRepeatsBetweenItsPoints) {
  CardBench b;
  const std::vector<uint8_t> sample = ThreePartSample();
  ASSERT_EQ(AddEffectSample(b.p, sample.data(), 1000, 63, kLoopStart, kLoopLength, 0x00), 0);
  PlayEffect(b.p, 0, kOneBytePerFrame, 7, 0x08);
  const std::vector<int> out = b.Render(3000);
  ASSERT_EQ(out.size(), 3000u);

  const int head = out[50];
  ASSERT_GT(head, 1000);
  EXPECT_GT(Changes(out, 400, 3000), 1000);
  for (size_t n = 400; n + kLoopLength < out.size(); ++n)
    ASSERT_EQ(out[n], out[n + kLoopLength]) << n;  // one period is the loop's 200 bytes
  // Only the body comes back: neither the head (+90) nor the bytes beyond the end (-120).
  for (size_t n = 400; n < out.size(); ++n) {
    ASSERT_LT(out[n], head * 8 / 10) << n;
    ASSERT_GT(out[n], -head * 8 / 10) << n;
  }
  EXPECT_TRUE(b.Running(8));
}

// StopMusic comes down to the timer removal, which stops only the song's voices, and ResetPlayer to
// the card reset, which stops them all; the test calls the two directly.
TEST(EffectBankRender, EffectOutlivesTheMusicAndEndsWithTheCardReset) {
  CardBench b;
  PlaceSong(b.p);
  TimerInstall(b.p);
  b.Render(3000);
  ASSERT_TRUE(b.Running(0));  // the song sounds

  const std::vector<uint8_t> sample = ThreePartSample();
  ASSERT_EQ(AddEffectSample(b.p, sample.data(), 1000, 63, kLoopStart, kLoopLength, 0x00), 0);
  EXPECT_GE(b.p.state.effectTables.effectDramAddr[0], b.p.state.dramLoad);  // above the song
  PlayEffect(b.p, 0, kOneBytePerFrame, 7, 0x08);
  b.Render(1000);

  TimerRemove(b.p);
  for (unsigned v = 0; v < 4; ++v) EXPECT_FALSE(b.Running(v)) << v;
  EXPECT_TRUE(b.Running(8));
  const std::vector<int> after = b.Render(2000);
  ASSERT_EQ(after.size(), 2000u);
  EXPECT_GT(Changes(after, 0, 2000), 1000);
  // The stopped song voices add a constant; the effect's loop goes on with its own period.
  for (size_t n = 0; n + kLoopLength < after.size(); ++n)
    ASSERT_EQ(after[n], after[n + kLoopLength]) << n;
  int swing = 0;
  for (int v : after) swing = std::max(swing, std::abs(v - after[0]));

  CardReset(b.p);
  for (unsigned v = 0; v < 20; ++v) EXPECT_FALSE(b.Running(v)) << v;
  const std::vector<int> reset = b.Render(2000);
  ASSERT_EQ(reset.size(), 2000u);
  EXPECT_TRUE(Constant(reset, 0, 2000));
  EXPECT_LT(std::abs(reset[0]) * 50, swing);  // what is left is a faint, constant level
}

}  // namespace
}  // namespace trombulato
