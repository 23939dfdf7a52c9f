#include "platform/audio/polyphase_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace trombulato {
namespace {

// Eight taps at a time. On a machine with only SSE2 the compiler splits each operation into two
// halves; the sums come out the same either way, lane by lane in the same order.
using Lanes = float __attribute__((vector_size(32)));
constexpr size_t kLanes = 8;

// A table beyond this many coefficients (1 MB) is left to the general-purpose converter.
constexpr uint64_t kMaxTableFloats = uint64_t{1} << 18;
constexpr size_t kMaxTaps = 512;

// 1 / k^2 for the Bessel series.
constexpr auto kInverseSquares = [] {
  std::array<double, 64> a{};
  for (size_t k = 1; k < a.size(); ++k) a[k] = 1.0 / double(k * k);
  return a;
}();

// The modified Bessel function of the first kind, order 0 (the Kaiser window's shape), to a
// relative 1e-10: far below what a float coefficient keeps.
double BesselI0(double x) {
  const double y = x * x / 4;
  double sum = 1;
  double term = 1;
  for (size_t k = 1; k < kInverseSquares.size() && term > sum * 1e-10; ++k) {
    term *= y * kInverseSquares[k];
    sum += term;
  }
  return sum;
}

struct Cursor {
  size_t pos;     // history index of the next output's first tap
  uint32_t step;  // the next output's place in the phase sequence
};

// Four output frames at once. Their eight sums fold into (left, right) x 4 at `sums` in three
// rounds of pairing lanes, which costs fewer shuffles per frame than folding pairs of frames.
template <size_t kBlocks>
[[gnu::always_inline]] inline void FourFrames(const float* const* rows, const float* left,
                                              const float* right, const size_t* at, size_t blocks,
                                              float* sums) {
  if (kBlocks != 0) blocks = kBlocks;
  Lanes sl[4] = {};
  Lanes sr[4] = {};
#pragma GCC unroll 8
  for (size_t b = 0; b < blocks; ++b) {
#pragma GCC unroll 4
    for (size_t f = 0; f < 4; ++f) {
      Lanes c;
      Lanes x;
      Lanes y;
      std::memcpy(&c, rows[f] + b * kLanes, sizeof c);
      std::memcpy(&x, left + at[f] + b * kLanes, sizeof x);
      std::memcpy(&y, right + at[f] + b * kLanes, sizeof y);
      sl[f] += x * c;
      sr[f] += y * c;
    }
  }
  // (left, right) pairs of each frame, then two frames to a half, then the halves.
  Lanes u[4];
#pragma GCC unroll 4
  for (size_t f = 0; f < 4; ++f) {
    u[f] = __builtin_shufflevector(sl[f], sr[f], 0, 8, 2, 10, 4, 12, 6, 14) +
           __builtin_shufflevector(sl[f], sr[f], 1, 9, 3, 11, 5, 13, 7, 15);
  }
  const Lanes w0 = __builtin_shufflevector(u[0], u[1], 0, 1, 8, 9, 4, 5, 12, 13) +
                   __builtin_shufflevector(u[0], u[1], 2, 3, 10, 11, 6, 7, 14, 15);
  const Lanes w1 = __builtin_shufflevector(u[2], u[3], 0, 1, 8, 9, 4, 5, 12, 13) +
                   __builtin_shufflevector(u[2], u[3], 2, 3, 10, 11, 6, 7, 14, 15);
  const Lanes v = __builtin_shufflevector(w0, w1, 0, 1, 2, 3, 8, 9, 10, 11) +
                  __builtin_shufflevector(w0, w1, 4, 5, 6, 7, 12, 13, 14, 15);
  std::memcpy(sums, &v, sizeof v);
}

template <size_t kBlocks>
[[gnu::always_inline]] inline void Frames(const float* table, size_t taps, const uint32_t* advance,
                                          uint32_t up, const float* left, const float* right,
                                          size_t count, Cursor& cursor, float* sums) {
  size_t pos = cursor.pos;
  uint32_t step = cursor.step;
  const float* row = table + size_t{step} * taps;
  auto next = [&] {
    pos += advance[step];
    row += taps;
    if (++step == up) {
      step = 0;
      row = table;
    }
  };
  size_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const float* rows[4];
    size_t at[4];
#pragma GCC unroll 4
    for (size_t f = 0; f < 4; ++f) {
      rows[f] = row;
      at[f] = pos;
      next();
    }
    FourFrames<kBlocks>(rows, left, right, at, taps / kLanes, sums + 2 * j);
  }
  if (j < count) {
    // The last one to three: the group filled up with copies of the last one, whose results are
    // dropped. Every frame's sum runs in the same order whatever its place in a group, so the
    // stream does not depend on how the input is cut.
    const float* rows[4];
    size_t at[4];
    const size_t rest = count - j;
    for (size_t f = 0; f < 4; ++f) {
      rows[f] = row;
      at[f] = pos;
      if (f + 1 < rest) next();
    }
    float group[8];
    FourFrames<kBlocks>(rows, left, right, at, taps / kLanes, group);
    std::memcpy(sums + 2 * j, group, 2 * rest * sizeof(float));
    next();
  }
  cursor = {pos, step};
}

// Computes `count` output frames (the caller has checked that the history holds their taps) into
// `sums`, then rounds them into `out`. Built twice, for AVX2 where the machine has it and for the
// x86-64 baseline; neither uses fused multiply-add, so both give the same bits. Sanitizer builds
// keep the baseline only: the clone resolver runs before their run-times are set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void Convolve(const float* table, size_t taps, const uint32_t* advance, uint32_t up,
              const float* left, const float* right, size_t count, Cursor& cursor, float* sums,
              int16_t* out) {
  // The common lengths unrolled: 16 taps (44,100 Hz in), 24 to 40 (the lower chip rates).
  switch (taps / kLanes) {
    case 2:
      Frames<2>(table, taps, advance, up, left, right, count, cursor, sums);
      break;
    case 3:
      Frames<3>(table, taps, advance, up, left, right, count, cursor, sums);
      break;
    case 4:
      Frames<4>(table, taps, advance, up, left, right, count, cursor, sums);
      break;
    case 5:
      Frames<5>(table, taps, advance, up, left, right, count, cursor, sums);
      break;
    default:
      Frames<0>(table, taps, advance, up, left, right, count, cursor, sums);
      break;
  }
  // Round to nearest through the float adder (exact for these magnitudes) after the clamp, eight
  // samples at a time in vector lanes: no branch on the value.
  constexpr float kRound = 12582912.0f;  // 1.5 * 2^23
  using Ints = int32_t __attribute__((vector_size(32)));
  using Shorts = int16_t __attribute__((vector_size(16)));
  const Lanes low = Lanes{} - 32768.0f;
  const Lanes high = Lanes{} + 32767.0f;
  size_t i = 0;
  for (; i + kLanes <= 2 * count; i += kLanes) {
    Lanes v;
    std::memcpy(&v, sums + i, sizeof v);
    v = v < low ? low : v;
    v = v > high ? high : v;
    v = (v + kRound) - kRound;
    const Shorts s = __builtin_convertvector(__builtin_convertvector(v, Ints), Shorts);
    std::memcpy(out + i, &s, sizeof s);
  }
  for (; i < 2 * count; ++i) {
    const float v = std::min(std::max(sums[i], -32768.0f), 32767.0f);
    out[i] = static_cast<int16_t>(static_cast<int32_t>((v + kRound) - kRound));
  }
}

}  // namespace

std::unique_ptr<PolyphaseConverter> PolyphaseConverter::Create(uint64_t inNumerator,
                                                               uint64_t inDenominator,
                                                               unsigned outRate) {
  if (inNumerator == 0 || inDenominator == 0 || outRate == 0) return nullptr;
  // out / in = up / down.
  const uint64_t upWide = uint64_t{outRate} * inDenominator;
  const uint64_t g = std::gcd(upWide, inNumerator);
  const uint64_t up = upWide / g;
  const uint64_t down = inNumerator / g;
  if (up > kMaxTableFloats || down > UINT32_MAX) return nullptr;

  const double in = double(inNumerator) / double(inDenominator);
  const double out = outRate;
  const double pass = std::min(kPassbandTopHz, kPassbandShare * std::min(in, out));
  // The passband's edge mirrored about the lower of the two Nyquist frequencies: from there on,
  // what is left would come back as an image (or alias) inside the passband.
  const double stop = std::min(in, out) - pass;
  const double width = 2 * M_PI * (stop - pass) / in;  // radians per input frame
  size_t taps = static_cast<size_t>(std::ceil((kStopbandDb - 7.95) / (2.285 * width))) + 1;
  taps = std::max<size_t>((taps + kLanes - 1) / kLanes * kLanes, kLanes);
  // Each output moves the taps on by no more than their length, so the history always holds
  // the next output's first tap.
  if (taps > kMaxTaps || up * taps > kMaxTableFloats || (down + up - 1) / up > taps) return nullptr;

  std::unique_ptr<PolyphaseConverter> c(new PolyphaseConverter);
  c->up_ = static_cast<uint32_t>(up);
  c->down_ = static_cast<uint32_t>(down);
  c->taps_ = taps;
  c->table_.assign(up * taps + kLanes, 0.0f);
  const auto address = reinterpret_cast<uintptr_t>(c->table_.data());
  c->tableStart_ = ((32 - address % 32) % 32) / sizeof(float);
  c->advance_.resize(up);

  const double beta = 0.1102 * (kStopbandDb - 8.7);
  const double i0Beta = BesselI0(beta);
  const double cutoff = (pass + stop) / 2 / in;  // cycles per input frame
  const double center = double(taps) / 2 - 1;    // the tap nearest the output's time
  const double halfSpan = double(taps) / 2;
  // Phase p and phase up - p are one row read backwards (the sinc and the window are even), so
  // only phases up to up / 2 are computed.
  std::vector<uint32_t> stepOfPhase(up);
  for (uint64_t s = 0; s < up; ++s) {
    stepOfPhase[s * down % up] = static_cast<uint32_t>(s);
    c->advance_[s] = static_cast<uint32_t>((s + 1) * down / up - s * down / up);
  }
  float* const rows = c->table_.data() + c->tableStart_;
  std::vector<double> h(taps);
  for (uint64_t phase = 0; phase <= up / 2; ++phase) {
    // The output lies phase / up of an input frame after its centre tap.
    double sum = 0;
    for (size_t k = 0; k < taps; ++k) {
      const double t = double(k) - center - double(phase) / double(up);
      const double x = 2 * cutoff * t;
      const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
      const double r = t / halfSpan;
      const double w = std::abs(r) >= 1 ? 0.0 : BesselI0(beta * std::sqrt(1 - r * r)) / i0Beta;
      h[k] = sinc * w;
      sum += h[k];
    }
    // Each phase passes a constant exactly, so no phase adds a ripple at the output rate.
    float* row = rows + size_t{stepOfPhase[phase]} * taps;
    for (size_t k = 0; k < taps; ++k) row[k] = static_cast<float>(h[k] / sum);
    if (phase != 0 && phase * 2 != up) {
      float* mirror = rows + size_t{stepOfPhase[up - phase]} * taps;
      for (size_t k = 0; k < taps; ++k) mirror[taps - 1 - k] = row[k];
    }
  }
  c->Reset();
  return c;
}

void PolyphaseConverter::Reset() {
  // The stream begins with silence before it, so the first output (at the first input's time)
  // has its centre tap on the first input frame.
  held_ = taps_ / 2 - 1;
  if (left_.size() < held_) {
    left_.resize(held_);
    right_.resize(held_);
  }
  std::fill_n(left_.begin(), held_, 0.0f);
  std::fill_n(right_.begin(), held_, 0.0f);
  step_ = 0;
  taken_ = 0;
  given_ = 0;
}

void PolyphaseConverter::Append(const int16_t* stereo, size_t frames) {
  if (left_.size() < held_ + frames) {
    const size_t size = std::max(held_ + frames, 2 * left_.size());
    left_.resize(size);
    right_.resize(size);
  }
  float* l = left_.data() + held_;
  float* r = right_.data() + held_;
  if (stereo) {
    // Eight frames at a time: the channels picked apart in vector lanes.
    using Shorts = int16_t __attribute__((vector_size(32)));
    using Half = int16_t __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 8 <= frames; i += 8) {
      Shorts v;
      std::memcpy(&v, stereo + 2 * i, sizeof v);
      const Half a = __builtin_shufflevector(v, v, 0, 2, 4, 6, 8, 10, 12, 14);
      const Half b = __builtin_shufflevector(v, v, 1, 3, 5, 7, 9, 11, 13, 15);
      const Lanes fa = __builtin_convertvector(a, Lanes);
      const Lanes fb = __builtin_convertvector(b, Lanes);
      std::memcpy(l + i, &fa, sizeof fa);
      std::memcpy(r + i, &fb, sizeof fb);
    }
    for (; i < frames; ++i) {
      l[i] = stereo[2 * i];
      r[i] = stereo[2 * i + 1];
    }
  } else {
    std::fill_n(l, frames, 0.0f);
    std::fill_n(r, frames, 0.0f);
  }
  held_ += frames;
}

void PolyphaseConverter::Drain(std::vector<int16_t>& out, uint64_t limit) {
  // Output j from here has its first tap at floor((step_ + j) * down / up) - floor(step_ * down /
  // up); it can be made while that is at most held_ - taps_. Counted first, so the output grows
  // once by exactly what is written.
  if (held_ < taps_ || given_ >= limit) return;
  const uint64_t last = held_ - taps_ + uint64_t{step_} * down_ / up_;
  const uint64_t fit = ((last + 1) * up_ + down_ - 1) / down_ - step_;
  const auto count = static_cast<size_t>(std::min(fit, limit - given_));
  if (count == 0) return;
  const size_t at = out.size();
  out.resize(at + 2 * count);
  Cursor cursor{0, step_};
  if (sums_.size() < 2 * count) sums_.resize(2 * count);
  Convolve(table_.data() + tableStart_, taps_, advance_.data(), up_, left_.data(), right_.data(),
           count, cursor, sums_.data(), out.data() + at);
  given_ += count;
  step_ = cursor.step;
  // Keep what later outputs still need.
  held_ -= cursor.pos;
  std::memmove(left_.data(), left_.data() + cursor.pos, held_ * sizeof(float));
  std::memmove(right_.data(), right_.data() + cursor.pos, held_ * sizeof(float));
}

void PolyphaseConverter::Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) {
  if (frames == 0) return;
  Append(stereo, frames);
  taken_ += frames;
  Drain(out, UINT64_MAX);
}

void PolyphaseConverter::Finish(std::vector<int16_t>& out) {
  // Silence after the end gives the last outputs their taps; the outputs stop at the last input's
  // time, so the stream keeps its length.
  const uint64_t owed = (taken_ * up_ + down_ - 1) / down_;
  Append(nullptr, taps_ / 2);
  Drain(out, owed);
  Reset();
}

}  // namespace trombulato
