// The card's sound, measured on rendered frames: pitch, loops, ends, ramps, gain, pan, gates.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/state/tables.h"
#include "tests/platform/gf1_fixture.h"

namespace trombulato {
namespace {

using testing::CardOnBus;
using testing::Channel;

constexpr int kCycle = 32;  // samples in one cycle of the test waves

// `cycles` cycles of a sine of amplitude 100, and one more byte copying the first.
std::vector<int8_t> Sine(int cycles) {
  std::vector<int8_t> s;
  for (int i = 0; i <= cycles * kCycle; ++i) {
    s.push_back(static_cast<int8_t>(std::lround(100 * std::sin(2 * M_PI * i / kCycle))));
  }
  return s;
}

// The gain law written out in floating point: V = 0 (or below) is silence.
double GainLaw(int v) {
  if (v <= 0) return 0;
  return (256.0 + (v & 0xFF)) / 512.0 * std::pow(2.0, (v >> 8) - 15);
}

// The frequency of a rendered wave from its first and last rising zero crossings, each placed by
// linear interpolation between frames.
double MeasuredHz(const std::vector<int32_t>& x, double frameRate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = (i - 1) + double(-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return (crossings - 1) / (last - first) * frameRate;
}

TEST(Gf1Sound, PitchFollowsFrequencyControlAndVoiceCount) {
  struct Case {
    unsigned voices;
    uint16_t fc;
  };
  for (const Case c :
       {Case{14, 276}, Case{20, 276}, Case{20, 1000}, Case{20, 1001}, Case{14, 2000}}) {
    CardOnBus gus;
    gus.Run(c.voices);
    const std::vector<int8_t> wave = Sine(200);
    gus.PokeBytes(0, wave);
    gus.Play(0, 0, 0, kCycle * 200, c.fc, 0xF00, 0, 0x00);
    const double rate = 617400.0 / c.voices;
    const double expected = (c.fc >> 1) / 512.0 * rate / kCycle;  // bit 0 of FC does not count
    const std::vector<int16_t> out = gus.Render(static_cast<size_t>(rate / 2));
    EXPECT_NEAR(MeasuredHz(Channel(out, 0), rate), expected, expected * 1e-3)
        << c.voices << " voices, FC " << c.fc;
  }
}

TEST(Gf1Sound, LoopPlaysLikeTheUnrolledWave) {
  // A loop over one cycle whose end byte copies the loop start must sound exactly like a long
  // run of cycles: the overshoot carries over and the interpolation sees the copy.
  constexpr uint32_t kLoop = 0x20000;
  constexpr uint32_t kFlat = 0x30000;
  constexpr size_t kFrames = 4000;
  auto render = [&](uint8_t endByte, uint16_t fc) {
    CardOnBus gus;
    gus.Run();
    std::vector<int8_t> one = Sine(1);
    one.back() = static_cast<int8_t>(endByte);
    gus.PokeBytes(kLoop, one);
    gus.Play(0, kLoop, kLoop, kLoop + kCycle, fc, 0xF00, 0, 0x08);
    return Channel(gus.Render(kFrames), 0);
  };
  CardOnBus flat;
  flat.Run();
  flat.PokeBytes(kFlat, Sine(60));
  flat.Play(0, kFlat, kFlat, kFlat + 60 * kCycle, 300, 0xF00, 0, 0x00);
  const std::vector<int32_t> unrolled = Channel(flat.Render(kFrames), 0);

  EXPECT_EQ(render(0, 300), unrolled);
  EXPECT_NE(render(0x7F, 300), unrolled);  // a wrong byte above the end shows

  // One sample a frame: the period is exactly end - start frames.
  const std::vector<int32_t> whole = render(0, 1024);
  for (size_t i = 0; i + kCycle < whole.size(); ++i) ASSERT_EQ(whole[i], whole[i + kCycle]) << i;
}

TEST(Gf1Sound, OneShotEndSetsStoppedAndHoldsItsLastSample) {
  CardOnBus gus;
  gus.Run();
  std::vector<int8_t> ramp;
  for (int i = 0; i <= 101; ++i) ramp.push_back(static_cast<int8_t>(i));
  gus.PokeBytes(0x400, ramp);
  gus.Play(3, 0x400, 0x400, 0x400 + 100, 1024, 0xF00, 0, 0x00);
  // Frames show positions 0..100; the step after 100 passes the end.
  std::vector<int32_t> left = Channel(gus.Render(100), 0);
  EXPECT_EQ(gus.Read8(0x80) & 0x01, 0);
  left = Channel(gus.Render(1), 0);
  EXPECT_EQ(gus.Read8(0x80) & 0x01, 1);
  EXPECT_EQ(gus.ReadPosition(), uint32_t{0x400 + 100} << 9);
  const int32_t last = left[0];
  EXPECT_NEAR(last, 100 * 256 * GainLaw(0xF00), 1);
  // Stopped, it still sounds: its frozen sample at its volume.
  for (int32_t v : Channel(gus.Render(500), 0)) ASSERT_EQ(v, last);
  EXPECT_EQ(gus.ReadPosition(), uint32_t{0x400 + 100} << 9);
}

TEST(Gf1Sound, PositionReadsBackAdvancingAtTheSetRate) {
  CardOnBus gus;
  gus.Run();
  gus.Play(9, 0x10000, 0x10000, 0x40000, 600, 0x800, 7, 0x00);
  const uint32_t start = gus.ReadPosition();
  EXPECT_EQ(start, uint32_t{0x10000} << 9);
  for (const size_t frames : {1000u, 1777u, 1u}) {
    const uint32_t before = gus.ReadPosition();
    gus.Render(frames);
    EXPECT_EQ(gus.ReadPosition() - before, frames * 300);
  }
}

TEST(Gf1Sound, RolloverRunsOnAndBidirectionalLoopsTurn) {
  CardOnBus gus;
  gus.Run();
  gus.Play(0, 0, 0, 10, 1024, 0x800, 0, 0x00);
  gus.Write8(0x0D, 0x07);  // ramp stopped, rollover
  gus.Render(50);
  EXPECT_EQ(gus.ReadPosition(), 50u << 9);
  EXPECT_EQ(gus.Read8(0x80), 0x00);

  gus.Play(1, 100, 100, 110, 1024, 0x800, 0, 0x18);
  struct Step {
    size_t frames;
    uint32_t address;
    uint8_t control;
  };
  for (const Step s :
       {Step{10, 110, 0x18}, Step{1, 109, 0x58}, Step{9, 100, 0x58}, Step{1, 101, 0x18}}) {
    gus.Render(s.frames);
    EXPECT_EQ(gus.ReadPosition(), s.address << 9);
    EXPECT_EQ(gus.Read8(0x80), s.control);
  }
}

TEST(Gf1Sound, RampTakesTheFramesItsRateGives) {
  const unsigned loud = volumeTable[63] >> 4;
  const unsigned quiet = (volumeTable[0] >> 8) << 4;  // the ramp bound keeps the upper 8 bits
  const unsigned updates = (loud - quiet) / 63 + 1;   // the last step lands on the bound
  struct Case {
    uint8_t voice;
    uint8_t rate;
    unsigned every;
    unsigned firstUpdate;  // the first frame where (frame + voice) is a multiple of `every`
  };
  for (const Case c : {Case{0, 0x3F, 1, 0}, Case{0, 0x7F, 8, 0}, Case{3, 0x7F, 8, 5},
                       Case{0, 0xBF, 64, 0}, Case{0, 0xFF, 512, 0}, Case{7, 0xFF, 512, 505}}) {
    CardOnBus gus;
    gus.Run();
    gus.Voice(c.voice);  // a stopped voice: its ramp runs all the same
    gus.Write8(0x06, c.rate);
    gus.Write16(0x07, volumeTable[0]);
    gus.Write16(0x08, volumeTable[63]);
    gus.Write16(0x09, volumeTable[63]);
    gus.Write8(0x0D, 0x40);
    const size_t last = c.firstUpdate + (updates - 1) * c.every;  // frame of the last update
    gus.Render(last);
    EXPECT_EQ(gus.Read8(0x8D) & 0x01, 0) << int{c.rate};
    gus.Render(1);
    EXPECT_EQ(gus.Read8(0x8D), 0x41) << int{c.rate};
    EXPECT_EQ(gus.Read16(0x89), quiet << 4) << int{c.rate};
  }
  // At rate 0x3F a whole sweep is about 2.1 ms at 20 voices.
  EXPECT_NEAR(4095.0 / 63 / 30870, 0.0021, 0.0001);

  // Upwards: landing on the end is not past it, the next step ends the ramp there.
  CardOnBus up;
  up.Run();
  up.Voice(0);
  up.Write8(0x06, 0x10);
  up.Write8(0x08, 0x80);
  up.Write16(0x09, 0x4000);
  up.Write8(0x0D, 0x00);
  up.Render(64);
  EXPECT_EQ(up.Read16(0x89), 0x8000);
  EXPECT_EQ(up.Read8(0x8D), 0x00);
  up.Render(1);
  EXPECT_EQ(up.Read16(0x89), 0x8000);
  EXPECT_EQ(up.Read8(0x8D), 0x01);
}

TEST(Gf1Sound, PanAttenuatesByTheTable) {
  const int table[16] = {0, 16, 48, 80, 112, 144, 176, 208, 240, 320, 384, 464, 592, 720, 1008};
  constexpr int kVolume = 0xF00;
  for (const int pan : {0, 7, 15}) {
    CardOnBus gus;
    gus.Run();
    gus.Poke(0, 64);
    gus.Play(0, 0, 0, 0, 0, kVolume, static_cast<uint8_t>(pan), 0x03);
    const std::vector<int16_t> out = gus.Render(4);
    const double s = 64 * 256;
    const double left = pan == 15 ? 0 : s * GainLaw(kVolume - table[pan]);
    const double right = pan == 0 ? 0 : s * GainLaw(kVolume - table[15 - pan]);
    EXPECT_NEAR(out[0], left, 1) << "pan " << pan;
    EXPECT_NEAR(out[1], right, 1) << "pan " << pan;
    if (pan == 7) {  // at this volume about -4.5 dB left and -5.5 dB right
      EXPECT_NEAR(20 * std::log10(out[0] / (s * GainLaw(kVolume))), -4.5, 0.1);
      EXPECT_NEAR(20 * std::log10(out[1] / (s * GainLaw(kVolume))), -5.5, 0.1);
    }
  }
}

TEST(Gf1Sound, VolumeZeroIsSilence) {
  CardOnBus gus;
  gus.Run();
  gus.PokeBytes(0, Sine(10));
  gus.Play(0, 0, 0, 10 * kCycle, 700, 0, 7, 0x08);
  for (int16_t v : gus.Render(2000)) ASSERT_EQ(v, 0);
}

// A muted voice steps, loops and ramps as a sounding one (every register reads the same) and is
// left out of the sums: the output is that of the other voices alone, a still voice's included.
TEST(Gf1Sound, AMutedVoicePlaysOnUnheard) {
  const auto setUp = [](CardOnBus& gus, bool second) {
    gus.Run();
    gus.PokeBytes(0, Sine(10));
    gus.Play(0, 0, 0, 10 * kCycle, 700, 0xC00, 3, 0x08);
    if (second) gus.Play(1, 5, 0, 10 * kCycle, 1300, 0xD00, 12, 0x08);
    // A still voice, resting on a sample: it sounds the same every frame.
    gus.Play(2, 8, 0, 0, 0, 0xB00, 7, 0x03);
  };
  CardOnBus muted, sounding, alone;
  setUp(muted, true);
  setUp(sounding, true);
  setUp(alone, false);
  muted.card.SetMutedVoices(0b110);
  alone.card.SetMutedVoices(0b100);
  EXPECT_EQ(muted.card.MutedVoices(), 0b110u);
  // A ramp on the muted voice as it plays.
  for (CardOnBus* gus : {&muted, &sounding}) {
    gus->Voice(1);
    gus->Write8(0x06, 0x3F);
    gus->Write8(0x07, 0x40);
    gus->Write8(0x08, 0xF0);
    gus->Write8(0x0D, 0x00);
  }
  const std::vector<int16_t> heard = muted.Render(3000);
  EXPECT_EQ(heard, alone.Render(3000));
  EXPECT_NE(heard, sounding.Render(3000));
  for (unsigned voice = 0; voice < 3; ++voice) {
    for (uint8_t reg = 0; reg <= 0x0D; ++reg) {
      EXPECT_EQ(muted.card.VoiceRegister(voice, reg), sounding.card.VoiceRegister(voice, reg))
          << voice << " " << int(reg);
    }
  }
  // Heard again from the next frames on.
  muted.card.SetMutedVoices(0);
  EXPECT_EQ(muted.Render(500), sounding.Render(500));
}

TEST(Gf1Sound, SumsSaturateAtSixteenBits) {
  for (const int8_t byte : {int8_t{127}, int8_t{-128}}) {
    CardOnBus gus;
    gus.Run();
    gus.Poke(0, static_cast<uint8_t>(byte));
    for (uint8_t v = 0; v < 4; ++v) gus.Play(v, 0, 0, 0, 0, 0xFFF, 0, 0x03);
    const std::vector<int16_t> out = gus.Render(8);
    EXPECT_EQ(out[0], byte > 0 ? 32767 : -32768);
    EXPECT_EQ(out[1], 0);  // pan 0: the right side is silent
  }
}

TEST(Gf1Sound, GatesSilenceTheOutput) {
  struct Case {
    const char* name;
    uint8_t reset;
    uint8_t mix;
    bool voicesStep;
  };
  for (const Case c : {Case{"in reset", 0x00, 0x00, false}, Case{"DACs off", 0x01, 0x00, true},
                       Case{"line out muted", 0x03, 0x02, true}}) {
    CardOnBus gus;
    gus.Run();
    gus.PokeBytes(0, Sine(100));
    gus.Play(0, 0, 0, 100 * kCycle, 1024, 0xFFF, 7, 0x00);
    bool sounds = false;
    for (int16_t v : gus.Render(64)) sounds |= v != 0;
    ASSERT_TRUE(sounds);
    const uint16_t before = gus.card.VoiceRegister(0, 0x0B);
    gus.Write8(0x4C, c.reset);
    gus.bus.out8(0x220, c.mix);
    for (int16_t v : gus.Render(500)) ASSERT_EQ(v, 0) << c.name;
    EXPECT_EQ(gus.card.VoiceRegister(0, 0x0B) != before, c.voicesStep) << c.name;
  }
}

TEST(Gf1Sound, OutputStageRemovesDcAndPassesTones) {
  CardOnBus dc(0x220, true);
  dc.Run();
  dc.Poke(0, 64);
  dc.Play(0, 0, 0, 0, 0, 0xF00, 0, 0x03);  // a constant level of 8192
  const std::vector<int32_t> left = Channel(dc.Render(30870 / 2), 0);
  EXPECT_GT(left.front(), 8000);
  EXPECT_LT(std::abs(left.back()), 8);

  // A tone of about 940 Hz keeps its level.
  auto peak = [](bool filtered) {
    CardOnBus gus(0x220, filtered);
    gus.Run();
    gus.PokeBytes(0, Sine(1));
    gus.Play(0, 0, 0, kCycle, 2000, 0xF00, 0, 0x08);
    const std::vector<int32_t> x = Channel(gus.Render(30870), 0);
    int32_t p = 0;
    for (size_t i = x.size() / 2; i < x.size(); ++i) p = std::max(p, std::abs(x[i]));
    return p;
  };
  EXPECT_NEAR(peak(true), peak(false), peak(false) * 0.01);
}

}  // namespace
}  // namespace trombulato
