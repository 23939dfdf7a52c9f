// The card's analog output stage on its own: a 10 Hz first-order high-pass at every frame rate,
// exact silence from constant input however long it lasts, bounded under full-scale steps, and
// the same stream however the calls cut it.

#include "platform/gf1/gf1_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/gf1/gf1.h"

namespace trombulato {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The versions the card takes (they all give the same bits: gf1_output_versions_test).
const Gf1Stages& Chosen() {
  return Gf1StagesFor(ChosenVectorLevel());
}

int32_t WeightAt(unsigned voices) {
  return DcCoefficient(double{kChipClockHz} / voices);
}

// Runs `frames` frames of `value` on both channels through the stage; true if all came out 0.
bool RunConstant(DcStage& dc, int16_t value, size_t frames, int32_t k) {
  std::vector<int16_t> buffer(2 * 997);
  bool silent = true;
  while (frames > 0) {
    const size_t n = std::min<size_t>(frames, 997);
    std::fill(buffer.begin(), buffer.begin() + 2 * n, value);
    dc.Process(Chosen(), buffer.data(), n, k);
    for (size_t i = 0; i < 2 * n; ++i) silent &= buffer[i] == 0;
    frames -= n;
  }
  return silent;
}

TEST(Gf1OutputStage, ConstantInputSettlesToExactSilenceAndStaysThere) {
  for (unsigned voices : {14u, 20u, 32u}) {
    const int32_t k = WeightAt(voices);
    const size_t second = kChipClockHz / voices;
    for (int16_t value :
         {int16_t{1}, int16_t{-1}, int16_t{8192}, int16_t{32767}, int16_t{-32768}}) {
      DcStage dc;
      RunConstant(dc, value, second, k);  // about 60 time constants
      const double settled = dc.start[0];
      // Half a minute of the same input: every frame exactly 0, and the level has not moved by
      // even a 65536th of an LSB, so it cannot drift in hours either.
      EXPECT_TRUE(RunConstant(dc, value, 30 * second, k)) << voices << " voices, " << value;
      EXPECT_NEAR(dc.start[0], settled, 1.0) << voices << " voices, " << value;
      EXPECT_EQ(dc.start[0], dc.start[1]);
      EXPECT_NEAR(dc.start[0] / 65536.0, value, 0.01);
    }
  }
}

TEST(Gf1OutputStage, FullScaleSquareWaveStaysBoundedAndSaturates) {
  const int32_t k = WeightAt(14);
  DcStage dc;
  const size_t half = 22050;  // a 1 Hz square wave at 44,100 frames a second
  std::vector<int16_t> buffer(2 * half);
  for (int period = 0; period < 20; ++period) {
    for (int16_t level : {int16_t{32767}, int16_t{-32768}}) {
      std::fill(buffer.begin(), buffer.end(), level);
      dc.Process(Chosen(), buffer.data(), half, k);
      // Right after the step the level still sits near the other rail: the output saturates.
      if (period > 0) {
        EXPECT_EQ(buffer[0], level) << period;
      }
      for (double start : dc.start) {
        ASSERT_GE(start, -32768.0 * 65536) << period;
        ASSERT_LE(start, 32767.0 * 65536) << period;
      }
      // Half a second is about 31 time constants: the output has decayed to silence.
      EXPECT_EQ(buffer[2 * half - 2], 0) << period;
    }
  }
}

// The gain of the stage for a sine at `hz`, measured over whole periods after a settling time.
double Gain(unsigned voices, double hz) {
  const double rate = double{kChipClockHz} / voices;
  const int32_t k = WeightAt(voices);
  const auto settle = static_cast<size_t>(rate / 2);  // 30 time constants
  const auto periods = static_cast<size_t>(std::max(1.0, hz / 5));
  const auto measure = static_cast<size_t>(std::lround(periods * rate / hz));
  std::vector<int16_t> buffer(2 * (settle + measure));
  for (size_t i = 0; i < settle + measure; ++i) {
    const auto x = static_cast<int16_t>(std::lround(16000 * std::sin(2 * kPi * hz * i / rate)));
    buffer[2 * i] = x;
    buffer[2 * i + 1] = x;
  }
  DcStage dc;
  dc.Process(Chosen(), buffer.data(), settle + measure, k);
  double s = 0;
  double c = 0;
  for (size_t i = settle; i < settle + measure; ++i) {
    s += buffer[2 * i] * std::sin(2 * kPi * hz * i / rate);
    c += buffer[2 * i] * std::cos(2 * kPi * hz * i / rate);
  }
  return 2 * std::hypot(s, c) / measure / 16000;
}

TEST(Gf1OutputStage, IsATenHertzFirstOrderHighPassAtEveryFrameRate) {
  for (unsigned voices = 14; voices <= 32; ++voices) {
    // A first-order high-pass: f / sqrt(f^2 + fc^2).
    EXPECT_NEAR(Gain(voices, 10.0), std::sqrt(0.5), 0.01) << voices << " voices";
    EXPECT_NEAR(Gain(voices, 2.0), 2.0 / std::sqrt(104.0), 0.01) << voices << " voices";
    EXPECT_NEAR(Gain(voices, 200.0), 1.0, 0.005) << voices << " voices";
  }
}

TEST(Gf1OutputStage, StreamIsTheSameHoweverTheCallsCutIt) {
  // Noise and a DC offset, with the voice count changing at fixed frames (mid-group too).
  std::mt19937 rng(7);
  const size_t frames = 6000;
  std::vector<int16_t> input(2 * frames);
  for (int16_t& x : input) x = static_cast<int16_t>(static_cast<int32_t>(rng() % 50000) - 20000);
  auto weightFrom = [](size_t frame) {
    return WeightAt(frame < 1001 ? 14 : frame < 3003 ? 32 : 23);
  };
  auto render = [&](auto pieceLength) {
    std::vector<int16_t> out = input;
    DcStage dc;
    for (size_t at = 0; at < frames;) {
      size_t n = std::min(pieceLength(), frames - at);
      // A piece never spans a change of voice count: the card renders up to the write.
      for (size_t change : {size_t{1001}, size_t{3003}}) {
        if (at < change && at + n > change) n = change - at;
      }
      dc.Process(Chosen(), out.data() + 2 * at, n, weightFrom(at));
      at += n;
    }
    return out;
  };
  const std::vector<int16_t> whole = render([] { return size_t{1} << 20; });
  std::mt19937 cuts(11);
  EXPECT_EQ(render([&] { return size_t{1} + cuts() % 9; }), whole);
  EXPECT_EQ(render([] { return size_t{1}; }), whole);
  EXPECT_EQ(render([] { return size_t{255}; }), whole);
}

}  // namespace
}  // namespace trombulato
