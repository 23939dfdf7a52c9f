// The bank from the foreground while the music plays from the real-time driver's thread.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "card/card_interface.h"
#include "card/card_reset.h"
#include "effects/effect_bank.h"
#include "engine/timer.h"
#include "platform/audio/realtime_driver.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"
#include "tests/effects/bank_fixture.h"
#include "tests/effects/song_rig.h"

namespace trombulato {
namespace {

using namespace bank_test;

struct Bank {
  std::vector<uint8_t> first = Wave(3000, 3);
  std::vector<uint8_t> second = Wave(30000, 5);  // added while the music plays
};

// The card, the machine and a player whose every card write passes the latch watch.
struct Rig {
  Rig() : watch(pc.bus()) {
    card.MapOn(pc.bus());
    pc.AttachAudio(&card);
    CardReset(p);
    PlaceSong(p);
  }

  EmulatedPc pc;
  Gf1Card card;
  SongDos dos;
  LatchWatchBus watch;
  Player p{watch, pc, dos};
};

struct Split {
  std::vector<RegWrite> music;    // voices 0..3
  std::vector<RegWrite> effects;  // voices 8..19
  std::vector<RegWrite> other;    // any other voice
};

Split ByVoice(const std::vector<RegWrite>& writes) {
  Split s;
  for (const RegWrite& w : writes) {
    if (w.voice == 0xFF) continue;  // global registers
    if (w.voice < kChannels) {
      s.music.push_back(w);
    } else if (w.voice >= kFirstEffectVoice && w.voice <= kLastEffectVoice) {
      s.effects.push_back(w);
    } else {
      s.other.push_back(w);
    }
  }
  return s;
}

uint16_t Rate(int i) {
  return static_cast<uint16_t>(8000 + i * 37);
}
uint8_t Pan(int i) {
  return static_cast<uint8_t>(i % 16);
}
uint8_t Mode(int i) {
  return i % 3 == 0 ? 0x08 : 0x00;
}

TEST(EffectBankThreads, ThousandPlaysBesideTheMusicLandOnTheirOwnVoices) {
  const Bank bank;
  constexpr int kPlays = 1000;
  constexpr int kSecondAddAt = 400;

  // With effects, in real time on the pacing thread.
  Rig live;
  ASSERT_EQ(AddEffectSample(live.p, bank.first.data(), 3000, 40, 100, 0, 0x80), 0);
  TimerInstall(live.p);
  RealTimeOptions options;
  options.sinkRate = 0;
  options.useDevice = false;  // the pacing thread: the same interrupts, no sound device needed
  RealTimeDriver driver(live.pc, live.card, options);
  ASSERT_TRUE(driver.Start());
  // The plays come back to back, a few microseconds apart, in the two interrupt periods before
  // the output stages run (the 5th and 6th of every 20 at the start tempo), so that nearly every
  // stage falls while a play is under way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < kPlays && std::chrono::steady_clock::now() < deadline;) {
    const uint64_t phase = live.pc.interruptsRaised() % 20;
    if (phase != 4 && phase != 5) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    if (i == kSecondAddAt) {
      ASSERT_EQ(AddEffectSample(live.p, bank.second.data(), 30000, 63, 0, 0, 0x00), 1);
    }
    PlayEffect(live.p, static_cast<uint16_t>(i < kSecondAddAt ? 0 : i % 2), Rate(i), Pan(i),
               Mode(i));
    ++i;
    const auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(15);
    while (std::chrono::steady_clock::now() < next) {
    }
  }
  // Enough music for a few dozen ticks, however slow the machine.
  while (live.pc.interruptsRaised() < 600 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  driver.Stop();
  const uint64_t interrupts = live.pc.interruptsRaised();
  ASSERT_GE(interrupts, 600u);
  const Split got = ByVoice(live.watch.Traffic().registers);

  // Without effects, in virtual time, somewhat further.
  Rig quiet;
  TimerInstall(quiet.p);
  quiet.pc.RunInterrupts(interrupts + 100);
  const Split music = ByVoice(quiet.watch.Traffic().registers);

  // The bank alone on a recorded bus: the writes its plays must leave on voices 8..19.
  RecordingBus rec;
  FlagMachine machine;
  NullDos none;
  Player alone(rec, machine, none);
  alone.state.dramLoad = kSongSampleBytes + 1;
  AddEffectSample(alone, bank.first.data(), 3000, 40, 100, 0, 0x80);
  for (int i = 0; i < kPlays; ++i) {
    if (i == kSecondAddAt) AddEffectSample(alone, bank.second.data(), 30000, 63, 0, 0, 0x00);
    PlayEffect(alone, static_cast<uint16_t>(i < kSecondAddAt ? 0 : i % 2), Rate(i), Pan(i),
               Mode(i));
  }
  std::vector<RegWrite> effects = music.effects;  // the card reset's writes come first
  for (const RegWrite& w : ByVoice(Decode(rec.log()).registers).effects) effects.push_back(w);

  EXPECT_TRUE(got.other == music.other);
  EXPECT_EQ(got.effects.size(), effects.size());
  EXPECT_TRUE(got.effects == effects);
  // The music's writes are those of the quiet run, in order, for as far as the live run went.
  ASSERT_GT(got.music.size(), 500u);
  ASSERT_LE(got.music.size(), music.music.size());
  for (size_t i = 0; i < got.music.size(); ++i) ASSERT_EQ(got.music[i], music.music[i]) << i;

  // Card memory: the song's sample and both effect samples as uploaded.
  const std::vector<uint8_t> song = Wave(kSongSampleBytes, 7);
  for (uint32_t i = 0; i < kSongSampleBytes; ++i) ASSERT_EQ(live.card.MemoryByte(i), song[i]) << i;
  const EffectTables& t = live.p.state.effectTables;
  for (uint32_t i = 0; i < 3000; ++i)
    ASSERT_EQ(live.card.MemoryByte(t.effectDramAddr[0] + i), bank.first[i] ^ 0x80) << i;
  for (uint32_t i = 0; i < 30000; ++i)
    ASSERT_EQ(live.card.MemoryByte(t.effectDramAddr[1] + i), bank.second[i]) << i;
  TimerRemove(live.p);
}

}  // namespace
}  // namespace trombulato
