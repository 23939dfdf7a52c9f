/*
 * Computes each instrument point by point as a value around -1 to 1, which ToByte turns into a
 * signed byte. The tones are sums of sines over whole cycles, so their ends meet when looped; the
 * drums are one-shots shaped by falling exponentials over their own length. The noise starts from
 * a fixed state in each call, so the same arguments give the same noise sequence.
 */
#include "tools/make-demo/waveforms.h"

#include <algorithm>
#include <cmath>

namespace trombulato::demo {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Clamps first, so a sum that overshoots flattens at the limit instead of wrapping to the opposite
// sign. Results run from -127 to 127.
int8_t ToByte(double v) {  // v in -1..1
  const long r = std::lround(std::clamp(v, -1.0, 1.0) * 127.0);
  return static_cast<int8_t>(r);
}

// A small linear congruential generator: the same noise on every machine.
class Noise {
 public:
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^23 give 0 to just under 2, so the result lies from -1 to just
    // under 1. The unsigned state wraps at 32 bits by design of the generator.
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
  }

 private:
  uint32_t state_ = 0x2545F491u;
};

}  // namespace

std::vector<int8_t> SoftSquare(int cycleBytes, int cycles, int dutyPercent) {
  std::vector<int8_t> out;
  const double duty = dutyPercent / 100.0;
  for (int i = 0; i < cycleBytes * cycles; ++i) {
    const double phase = static_cast<double>(i % cycleBytes) / cycleBytes;
    // Odd harmonics of a pulse, cut at the seventh so the edges are soft.
    double v = 0;
    // The duty sets each harmonic's weight: at 50 percent the even ones vanish, while at 30
    // percent the second has about 0.95 / 2. Shifting by half the duty makes the high part start
    // at phase 0.
    for (int h = 1; h <= 7; ++h)
      v += std::sin(kTwoPi * h * duty / 2) / h * std::cos(kTwoPi * h * (phase - duty / 2));
    out.push_back(ToByte(v * 0.9));
  }
  return out;
}

std::vector<int8_t> WarmSaw(int cycleBytes, int cycles) {
  std::vector<int8_t> out;
  const int total = cycleBytes * cycles;
  for (int i = 0; i < total; ++i) {
    const double phase = static_cast<double>(i) / cycleBytes;
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(kTwoPi * h * phase) / h;
    // A second voice one cycle ahead over the whole loop beats gently and still loops cleanly.
    double w = 0;
    // At the end of the loop both phases are whole numbers: with 8 cycles the first voice has run
    // 8 and this one 9, so neither jumps at the join.
    const double phase2 = phase * (cycles + 1.0) / cycles;
    for (int h = 1; h <= 6; ++h) w += std::sin(kTwoPi * h * phase2) / h;
    out.push_back(ToByte((v + 0.6 * w) * 0.42));
  }
  return out;
}

std::vector<int8_t> Organ(int cycleBytes, int cycles) {
  std::vector<int8_t> out;
  for (int i = 0; i < cycleBytes * cycles; ++i) {
    const double phase = static_cast<double>(i % cycleBytes) / cycleBytes;
    // The peaks could add up to a little over 1 after scaling at most, which ToByte clamps.
    const double v = std::sin(kTwoPi * phase) + 0.5 * std::sin(kTwoPi * 2 * phase) +
                     0.25 * std::sin(kTwoPi * 3 * phase);
    out.push_back(ToByte(v * 0.6));
  }
  return out;
}

std::vector<int8_t> Kick(int bytes, double startHz, double endHz) {
  std::vector<int8_t> out;
  double phase = 0;
  for (int i = 0; i < bytes; ++i) {
    const double t = static_cast<double>(i) / bytes;
    const double hz = endHz + (startHz - endHz) * std::exp(-6.0 * t);
    // The phase is summed step by step because the pitch changes; multiplying the current pitch by
    // the elapsed time would bend the sweep.
    phase += hz / kBaseRateHz;
    out.push_back(ToByte(std::sin(kTwoPi * phase) * std::exp(-3.5 * t)));
  }
  return out;
}

std::vector<int8_t> Snare(int bytes) {
  std::vector<int8_t> out;
  Noise noise;
  for (int i = 0; i < bytes; ++i) {
    const double t = static_cast<double>(i) / bytes;
    // The tone fades faster than the noise (12 against 5), so it is heard mainly in the attack.
    const double tone = std::sin(kTwoPi * 185.0 * i / kBaseRateHz) * std::exp(-12.0 * t);
    out.push_back(ToByte((0.7 * noise.Next() * std::exp(-5.0 * t) + 0.5 * tone)));
  }
  return out;
}

std::vector<int8_t> HiHat(int bytes) {
  std::vector<int8_t> out;
  Noise noise;
  double previous = 0;
  for (int i = 0; i < bytes; ++i) {
    const double t = static_cast<double>(i) / bytes;
    const double n = noise.Next();
    // Two neighbouring values differ by up to 2, so half the difference stays within -1 to 1.
    out.push_back(ToByte((n - previous) * 0.5 * std::exp(-7.0 * t)));  // a difference: highs only
    previous = n;
  }
  return out;
}

}  // namespace trombulato::demo
