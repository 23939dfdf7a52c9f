// The polyphase rate converter: its response measured on tones (flat passband, no delay, images
// and aliases damped), its stream kept exact however the input is cut, and the choice between it
// and libsoxr.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "platform/audio/polyphase_converter.h"
#include "platform/audio/rate_converter.h"
#include "platform/pc.h"

namespace trombulato {
namespace {

constexpr double kAmplitude = 16384;  // -6 dBFS

std::vector<int16_t> Tone(double hz, double rate, size_t frames) {
  std::vector<int16_t> out(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    const double v = kAmplitude * std::sin(2 * M_PI * hz * double(i) / rate);
    out[2 * i] = static_cast<int16_t>(std::lround(v));
    out[2 * i + 1] = static_cast<int16_t>(std::lround(-v / 2));
  }
  return out;
}

std::vector<int16_t> Convert(PolyphaseConverter& c, const std::vector<int16_t>& in, size_t piece) {
  std::vector<int16_t> out;
  for (size_t at = 0; at < in.size() / 2; at += piece) {
    c.Push(in.data() + 2 * at, std::min(piece, in.size() / 2 - at), out);
  }
  c.Finish(out);
  return out;
}

// The complex amplitude of the left channel's component at `hz`, over frames [from, from + n),
// Hann-weighted and evaluated at the exact frequency, with time measured from output frame 0.
std::complex<double> Component(const std::vector<int16_t>& out, double rate, double hz, size_t from,
                               size_t n) {
  std::complex<double> sum = 0;
  double weight = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
    const size_t j = from + i;
    sum += w * out[2 * j] * std::polar(1.0, -2 * M_PI * hz * double(j) / rate);
    weight += w;
  }
  return 2.0 * sum / weight;
}

double Db(double ratio) {
  return 20 * std::log10(std::max(ratio, 1e-15));
}

// An input rate as a fraction, and a sink rate.
struct RatePair {
  uint64_t numerator;
  uint64_t denominator;
  unsigned outRate;
};

// The chip's rates at the ends and the middle of its range, to 48 kHz; down to a lower sink; and
// a pair whose outputs go through in single sets of eight (the others share windows in sets of
// three or four).
const RatePair kRates[] = {{kChipClockHz, 14, 48000}, {kChipClockHz, 20, 48000},
                           {kChipClockHz, 26, 48000}, {kChipClockHz, 32, 48000},
                           {kChipClockHz, 14, 22050}, {8000, 1, 11025}};

TEST(AudioPolyphase, FlatWithoutDelayAndImagesBelowTheFloor) {
  for (const RatePair rp : kRates) {
    const double in = double(rp.numerator) / double(rp.denominator);
    const double out = rp.outRate;
    const double edge = std::min(PolyphaseConverter::kPassbandTopHz,
                                 PolyphaseConverter::kPassbandShare * std::min(in, out));
    auto c = PolyphaseConverter::Create(rp.numerator, rp.denominator, rp.outRate);
    ASSERT_NE(c, nullptr) << in;
    for (const double hz : {100.0, 1000.0, 0.5 * edge, 0.9 * edge, edge}) {
      SCOPED_TRACE(testing::Message() << in << " Hz to " << out << ", " << hz);
      const size_t n = 8192;
      const size_t from = 1500;
      const auto frames = static_cast<size_t>(std::max(in * 0.5, (from + n + 500) * in / out));
      const std::vector<int16_t> result = Convert(*c, Tone(hz, in, frames), 1000);
      ASSERT_GE(result.size() / 2, from + n);
      // The tone comes out at its level and its phase: output frame j is the input at j / out.
      const std::complex<double> tone = Component(result, out, hz, from, n);
      EXPECT_NEAR(Db(std::abs(tone) / kAmplitude), 0, 0.05);
      EXPECT_NEAR(std::arg(tone), -M_PI / 2, 1e-3);  // a sine starts at phase -90 degrees
      // What is left besides the tone: images, aliases, and any output made from the wrong taps.
      double residue = 0;
      for (size_t j = from; j < from + n; ++j) {
        const double fit = std::real(tone * std::polar(1.0, 2 * M_PI * hz * double(j) / out));
        residue += (result[2 * j] - fit) * (result[2 * j] - fit);
      }
      // The input's and the output's rounding to 16 bits alone leave about -89 dB.
      EXPECT_LT(Db(std::sqrt(residue / double(n)) / (std::abs(tone) / std::sqrt(2))), -85);
      // Every image of the tone (k * in +- hz) and its alias in the output band.
      for (int k = 1; k <= 3; ++k) {
        for (const int sign : {-1, 1}) {
          double image = std::fmod(k * in + sign * hz, out);
          if (image > out / 2) image = out - image;
          // Too near the tone (or DC) for the window to part them at this depth.
          if (std::abs(image - hz) < 400 || image < 400) continue;
          EXPECT_LT(Db(std::abs(Component(result, out, image, from, n)) / std::abs(tone)), -90)
              << "image at " << image;
        }
      }
    }
  }
}

// Each has its own grouping of the outputs: four, three and one set of eight, and four sets of a
// long filter.
const RatePair kGroupings[] = {{kChipClockHz, 20, 48000},
                               {kChipClockHz, 14, 48000},
                               {8000, 1, 11025},
                               {kChipClockHz, 14, 22050}};

TEST(AudioPolyphase, StreamIsTheSameHoweverTheInputIsCut) {
  // Cuts that fall inside a group of outputs, or between two, give the same stream.
  for (const RatePair rp : kGroupings) {
    SCOPED_TRACE(testing::Message()
                 << rp.numerator << " / " << rp.denominator << " to " << rp.outRate);
    const double in = double(rp.numerator) / double(rp.denominator);
    std::vector<int16_t> input = Tone(3170 * std::min(1.0, in / 30000), in, 20000);
    for (size_t i = 0; i < input.size(); i += 7) input[i] = static_cast<int16_t>(i * 2654435761u);
    auto c = PolyphaseConverter::Create(rp.numerator, rp.denominator, rp.outRate);
    ASSERT_NE(c, nullptr);
    const std::vector<int16_t> whole = Convert(*c, input, input.size() / 2);
    // ceil(frames * out / in): the frames up to the last input's time, none more.
    const uint64_t scaled = 20000ull * rp.outRate * rp.denominator;
    EXPECT_EQ(whole.size() / 2, (scaled + rp.numerator - 1) / rp.numerator);
    for (const size_t piece : {1, 7, 31, 4096}) {
      EXPECT_EQ(Convert(*c, input, piece), whole) << piece;  // Finish left it as new
    }
    auto fresh = PolyphaseConverter::Create(rp.numerator, rp.denominator, rp.outRate);
    EXPECT_EQ(Convert(*fresh, input, 613), whole);
  }
}

TEST(AudioPolyphase, ConstantInputComesOutExactAndClipsWithoutWrapping) {
  // Every output of every group sees all its taps, and they sum to one.
  std::vector<int16_t> level(2 * 8000);
  for (size_t i = 0; i < level.size(); i += 2) {
    level[i] = 12345;
    level[i + 1] = -32768;
  }
  for (const RatePair rp : kRates) {
    SCOPED_TRACE(testing::Message()
                 << rp.numerator << " / " << rp.denominator << " to " << rp.outRate);
    auto c = PolyphaseConverter::Create(rp.numerator, rp.denominator, rp.outRate);
    const std::vector<int16_t> out = Convert(*c, level, 500);
    for (size_t j = 100; j + 100 < out.size() / 2; ++j) {
      ASSERT_EQ(out[2 * j], 12345) << j;
      ASSERT_EQ(out[2 * j + 1], -32768) << j;
    }
  }
  auto c = PolyphaseConverter::Create(kChipClockHz, 20, 48000);
  // A full-scale square wave overshoots at its edges (the sinc's ripple): it must clip, not wrap.
  std::vector<int16_t> square(2 * 8000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 2 / 40) % 2 ? 32767 : -32768;
  const std::vector<int16_t> clipped = Convert(*c, square, 500);
  int highest = 0;
  for (size_t j = 0; j < clipped.size() / 2; ++j) {
    const int v = clipped[2 * j];
    if (j > 0) {
      ASSERT_LT(std::abs(v - clipped[2 * (j - 1)]), 65535) << j;  // no jump from +full to -full
    }
    highest = std::max(highest, v);
  }
  EXPECT_EQ(highest, 32767);
}

TEST(AudioPolyphase, ChipRateChangeEndsOneStreamAndStartsTheNextOnTime) {
  // 14 voices, then 20, then 14 again: each stream keeps its exact length, and the last one comes
  // out as a fresh converter gives it.
  RateConverter converter(48000, RateMethod::kPolyphase);
  const double fast = double{kChipClockHz} / 14;
  const double slow = double{kChipClockHz} / 20;
  const std::vector<int16_t> a = Tone(1000, fast, 22050);
  const std::vector<int16_t> b = Tone(1000, slow, 15435);
  std::vector<int16_t> out;
  ASSERT_TRUE(converter.Push(a.data(), 22050, fast, out));
  ASSERT_TRUE(converter.Push(b.data(), 0, slow, out));  // the new rate alone ends the stream
  EXPECT_EQ(out.size() / 2, 24000u);
  EXPECT_EQ(converter.running(), RateMethod::kPolyphase);
  ASSERT_TRUE(converter.Push(b.data(), 15435, slow, out));
  ASSERT_TRUE(converter.Push(a.data(), 22050, fast, out));
  converter.Finish(out);
  EXPECT_EQ(converter.restarts(), 2u);
  ASSERT_EQ(out.size() / 2, 72000u);

  RateConverter fresh(48000, RateMethod::kPolyphase);
  std::vector<int16_t> alone;
  ASSERT_TRUE(fresh.Push(b.data(), 15435, slow, alone));
  fresh.Finish(alone);
  EXPECT_EQ(std::vector<int16_t>(out.begin() + 2 * 24000, out.begin() + 2 * 48000), alone);
  EXPECT_EQ(std::vector<int16_t>(out.begin() + 2 * 48000, out.end()),
            std::vector<int16_t>(out.begin(), out.begin() + 2 * 24000));
}

TEST(AudioPolyphase, GatheredConversionIntoItsOwnBufferGivesTheSameStream) {
  // Pieces of varied sizes at two chip rates, then the native rate: converted piece by piece
  // into a vector, and gathered into the converter's own buffer. The streams are the same, and
  // the gathering converts only once per batch of input.
  const double fast = double{kChipClockHz} / 14;
  const double slow = double{kChipClockHz} / 20;
  const std::vector<int16_t> a = Tone(1000, fast, 30000);
  const std::vector<int16_t> b = Tone(3000, slow, 20000);
  struct Piece {
    const std::vector<int16_t>* in;
    double rate;
  };
  std::vector<Piece> pieces;
  for (int round = 0; round < 2; ++round) {
    pieces.push_back({&a, fast});
    pieces.push_back({&b, slow});
  }
  for (const size_t gather : {size_t{0}, size_t{1}, size_t{5000}, size_t{100000}}) {
    RateConverter plain(48000, RateMethod::kPolyphase);
    RateConverter gathered(48000, RateMethod::kPolyphase);
    gathered.SetGather(gather);
    std::vector<int16_t> expected;
    std::vector<int16_t> got;
    size_t outputs = 0;
    size_t calls = 0;
    for (const Piece& p : pieces) {
      const size_t frames = p.in->size() / 2;
      for (size_t at = 0, n = 1; at < frames; at += n, n = n * 7 % 1500 + 1) {
        n = std::min(n, frames - at);
        ASSERT_TRUE(plain.Push(p.in->data() + 2 * at, n, p.rate, expected));
        RateConverter::Output out;
        ASSERT_TRUE(gathered.Convert(p.in->data() + 2 * at, n, p.rate, out));
        got.insert(got.end(), out.stereo, out.stereo + 2 * out.frames);
        outputs += out.frames != 0;
        ++calls;
      }
    }
    // The native rate passes through unchanged.
    RateConverter::Output out;
    ASSERT_TRUE(gathered.Convert(b.data(), 100, 48000, out));
    got.insert(got.end(), out.stereo, out.stereo + 2 * out.frames);
    ASSERT_TRUE(plain.Push(b.data(), 100, 48000, expected));
    plain.Finish(expected);
    gathered.Finish(got);
    EXPECT_EQ(got, expected) << gather;
    if (gather == 5000) {
      // 100,000 frames in: about 20 batches, and one more output at each rate change.
      EXPECT_LE(outputs, 25u);
      EXPECT_GT(calls, 5 * outputs);
    }
    if (gather == 100000) {
      EXPECT_LE(outputs, 4u);  // only the rate changes give output
    }
  }
}

TEST(AudioPolyphase, RatePairsItCannotTakeGoToLibsoxr) {
  // A ratio whose phase table would be too large.
  EXPECT_EQ(PolyphaseConverter::Create(44117, 1, 48000), nullptr);
  EXPECT_EQ(PolyphaseConverter::Create(0, 1, 48000), nullptr);
  struct Case {
    double rate;
    RateMethod method;
    RateMethod running;
  };
  for (const Case c : {Case{30870, RateMethod::kPolyphase, RateMethod::kPolyphase},
                       Case{617400.0 / 23, RateMethod::kPolyphase, RateMethod::kPolyphase},
                       Case{30000.5, RateMethod::kPolyphase, RateMethod::kSoxr},
                       Case{44117, RateMethod::kPolyphase, RateMethod::kSoxr},
                       Case{30870, RateMethod::kSoxr, RateMethod::kSoxr}}) {
    RateConverter converter(48000, c.method);
    const std::vector<int16_t> in = Tone(1000, c.rate, 4000);
    std::vector<int16_t> out;
    ASSERT_TRUE(converter.Push(in.data(), 4000, c.rate, out)) << c.rate;
    EXPECT_EQ(converter.running(), c.running) << c.rate;
    converter.Finish(out);
    EXPECT_NEAR(double(out.size() / 2), 4000 * 48000 / c.rate, 3) << c.rate;
  }
}

TEST(AudioPolyphase, EnvironmentPicksTheDefaultMethod) {
  unsetenv("TROMBULATO_RATE_CONVERTER");
  EXPECT_EQ(RateConverter(48000).method(), RateMethod::kPolyphase);
  setenv("TROMBULATO_RATE_CONVERTER", "soxr", 1);
  EXPECT_EQ(RateConverter(48000).method(), RateMethod::kSoxr);
  EXPECT_EQ(RateConverter(48000, RateMethod::kPolyphase).method(), RateMethod::kPolyphase);
  setenv("TROMBULATO_RATE_CONVERTER", "polyphase", 1);
  EXPECT_EQ(RateConverter(48000).method(), RateMethod::kPolyphase);
  unsetenv("TROMBULATO_RATE_CONVERTER");
}

}  // namespace
}  // namespace trombulato
