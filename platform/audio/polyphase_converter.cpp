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
  size_t pos;        // history index of the current group's window start
  uint32_t pattern;  // the current group's place in the pattern sequence
};

// Eight outputs, one per lane, as interleaved 16-bit frames at `out`. Each lane's sum runs over
// the window steps in one fixed order (even and odd steps apart, then together), whatever the
// group's neighbours, so a frame's value depends only on its own taps.
template <size_t kWidth>
[[gnu::always_inline]] inline void Group(const float* coefficients, size_t width, const float* left,
                                         const float* right, int16_t* out) {
  if (kWidth != 0) width = kWidth;
  Lanes l0 = {};
  Lanes l1 = {};
  Lanes r0 = {};
  Lanes r1 = {};
  size_t i = 0;
#pragma GCC unroll 2
  for (; i + 2 <= width; i += 2) {
    Lanes c0;
    Lanes c1;
    Lanes x0;
    Lanes x1;
    Lanes y0;
    Lanes y1;
    std::memcpy(&c0, coefficients + i * kLanes, sizeof c0);
    std::memcpy(&c1, coefficients + (i + 1) * kLanes, sizeof c1);
    std::memcpy(&x0, left + i, sizeof x0);
    std::memcpy(&x1, left + i + 1, sizeof x1);
    std::memcpy(&y0, right + i, sizeof y0);
    std::memcpy(&y1, right + i + 1, sizeof y1);
    l0 += x0 * c0;
    r0 += y0 * c0;
    l1 += x1 * c1;
    r1 += y1 * c1;
  }
  if (i < width) {
    Lanes c0;
    Lanes x0;
    Lanes y0;
    std::memcpy(&c0, coefficients + i * kLanes, sizeof c0);
    std::memcpy(&x0, left + i, sizeof x0);
    std::memcpy(&y0, right + i, sizeof y0);
    l0 += x0 * c0;
    r0 += y0 * c0;
  }
  Lanes l = l0 + l1;
  Lanes r = r0 + r1;
  // Round to nearest through the float adder (exact for these magnitudes) after the clamp: no
  // branch on the value.
  constexpr float kRound = 12582912.0f;  // 1.5 * 2^23
  using Ints = int32_t __attribute__((vector_size(32)));
  using Shorts = int16_t __attribute__((vector_size(16)));
  using Frames = int16_t __attribute__((vector_size(32)));
  const Lanes low = Lanes{} - 32768.0f;
  const Lanes high = Lanes{} + 32767.0f;
  l = l < low ? low : l;
  l = l > high ? high : l;
  r = r < low ? low : r;
  r = r > high ? high : r;
  l = (l + kRound) - kRound;
  r = (r + kRound) - kRound;
  const Shorts sl = __builtin_convertvector(__builtin_convertvector(l, Ints), Shorts);
  const Shorts sr = __builtin_convertvector(__builtin_convertvector(r, Ints), Shorts);
  const Frames f =
      __builtin_shufflevector(sl, sr, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  std::memcpy(out, &f, sizeof f);
}

template <size_t kWidth>
[[gnu::always_inline]] inline void Groups(const float* table, size_t width, const uint32_t* advance,
                                          uint32_t patterns, const float* left, const float* right,
                                          size_t lane, size_t count, Cursor& cursor, int16_t* out) {
  size_t pos = cursor.pos;
  uint32_t pattern = cursor.pattern;
  const size_t block = width * kLanes;
  while (count != 0) {
    const size_t n = std::min(kLanes - lane, count);
    const float* coefficients = table + size_t{pattern} * block;
    if (n == kLanes) {
      Group<kWidth>(coefficients, width, left + pos, right + pos, out);
    } else {
      // A group begun by the last call or ended by this one: made whole, its other lanes dropped.
      int16_t frames[2 * kLanes];
      Group<kWidth>(coefficients, width, left + pos, right + pos, frames);
      std::memcpy(out, frames + 2 * lane, 2 * n * sizeof(int16_t));
    }
    out += 2 * n;
    count -= n;
    lane += n;
    if (lane == kLanes) {
      lane = 0;
      pos += advance[pattern];
      if (++pattern == patterns) pattern = 0;
    }
  }
  cursor = {pos, pattern};
}

// Makes `count` output frames from lane `lane` of the cursor's group on (the caller has checked
// that the history holds their taps, and that the window may be read past them). Built twice, for
// AVX2 where the machine has it and for the x86-64 baseline; neither uses fused multiply-add, so
// both give the same bits. Sanitizer builds keep the baseline only: the clone resolver runs before
// their run-times are set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void Convolve(const float* table, size_t width, const uint32_t* advance, uint32_t patterns,
              const float* left, const float* right, size_t lane, size_t count, Cursor& cursor,
              int16_t* out) {
  // The common widths unrolled: 16 taps (44,100 Hz in) and 32 (30,870 Hz) to 48 kHz.
  switch (width) {
    case 17:
      Groups<17>(table, width, advance, patterns, left, right, lane, count, cursor, out);
      break;
    case 35:
      Groups<35>(table, width, advance, patterns, left, right, lane, count, cursor, out);
      break;
    default:
      Groups<0>(table, width, advance, patterns, left, right, lane, count, cursor, out);
      break;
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

  // Groups of eight outputs start at every eighth output of the stream; they repeat after
  // lcm(up, 8) outputs. Output x lies `first(x)` input frames after output 0's first tap.
  const uint64_t patterns = up / std::gcd(up, uint64_t{kLanes});
  auto first = [&](uint64_t x) { return x * down / up; };
  // Lane j of a group whose window starts at input frame s sees frame s + i + j at window step
  // i; its first tap is at frame first(8p + j) - first(8p) from the group's first output's. The
  // window starts `lead` frames before that output's first tap, so every lane's taps fit.
  int64_t lowest = 0;
  int64_t highest = 0;
  for (uint64_t p = 0; p < patterns; ++p) {
    for (uint64_t j = 0; j < kLanes; ++j) {
      const auto offset = int64_t(first(kLanes * p + j) - first(kLanes * p)) - int64_t(j);
      lowest = std::min(lowest, offset);
      highest = std::max(highest, offset);
    }
  }
  const auto span = static_cast<size_t>(highest - lowest) + taps;
  if (patterns * span * kLanes > kMaxTableFloats) return nullptr;

  std::unique_ptr<PolyphaseConverter> c(new PolyphaseConverter);
  c->up_ = static_cast<uint32_t>(up);
  c->down_ = static_cast<uint32_t>(down);
  c->taps_ = taps;
  c->width_ = span;
  c->lead_ = static_cast<size_t>(-lowest);
  c->patterns_ = static_cast<uint32_t>(patterns);
  c->groupAdvance_.resize(patterns);
  for (uint64_t p = 0; p < patterns; ++p) {
    c->groupAdvance_[p] = static_cast<uint32_t>(first(kLanes * (p + 1)) - first(kLanes * p));
  }

  const double beta = 0.1102 * (kStopbandDb - 8.7);
  const double i0Beta = BesselI0(beta);
  const double cutoff = (pass + stop) / 2 / in;  // cycles per input frame
  const double center = double(taps) / 2 - 1;    // the tap nearest the output's time
  const double halfSpan = double(taps) / 2;
  // The phase rows in the order the outputs visit them. Phase p and phase up - p are one row read
  // backwards (the sinc and the window are even), so only phases up to up / 2 are computed.
  std::vector<uint32_t> stepOfPhase(up);
  for (uint64_t s = 0; s < up; ++s) stepOfPhase[s * down % up] = static_cast<uint32_t>(s);
  std::vector<float> rows(up * taps);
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
    float* row = rows.data() + size_t{stepOfPhase[phase]} * taps;
    for (size_t k = 0; k < taps; ++k) row[k] = static_cast<float>(h[k] / sum);
    if (phase != 0 && phase * 2 != up) {
      float* mirror = rows.data() + size_t{stepOfPhase[up - phase]} * taps;
      for (size_t k = 0; k < taps; ++k) mirror[taps - 1 - k] = row[k];
    }
  }
  // Each group's block: for window step i, lane j holds the tap of output 8p + j that meets
  // frame i + j of the window.
  c->table_.assign(patterns * span * kLanes + kLanes, 0.0f);
  const auto address = reinterpret_cast<uintptr_t>(c->table_.data());
  c->tableStart_ = ((32 - address % 32) % 32) / sizeof(float);
  float* block = c->table_.data() + c->tableStart_;
  for (uint64_t p = 0; p < patterns; ++p, block += span * kLanes) {
    for (uint64_t j = 0; j < kLanes; ++j) {
      const uint64_t x = kLanes * p + j;
      const float* row = rows.data() + x % up * taps;
      // The lane's first tap meets window step `shift`.
      const auto shift = size_t(int64_t(first(x) - first(kLanes * p)) - int64_t(j) - lowest);
      for (size_t k = 0; k < taps; ++k) block[(shift + k) * kLanes + j] = row[k];
    }
  }
  c->Reset();
  return c;
}

void PolyphaseConverter::Reset() {
  // The stream begins with silence before it, so the first output (at the first input's time)
  // has its centre tap on the first input frame; group 0's window starts lead_ frames earlier.
  held_ = lead_ + taps_ / 2 - 1;
  const size_t size = held_ + width_ + kLanes;
  if (left_.size() < size) {
    left_.resize(size);
    right_.resize(size);
  }
  std::fill_n(left_.begin(), held_, 0.0f);
  std::fill_n(right_.begin(), held_, 0.0f);
  pattern_ = 0;
  lane_ = 0;
  taken_ = 0;
  given_ = 0;
}

void PolyphaseConverter::Append(const int16_t* stereo, size_t frames) {
  // A group's window may be read up to width_ + 7 frames past its start, beyond what is held.
  const size_t needed = held_ + frames + width_ + kLanes;
  if (left_.size() < needed) {
    const size_t size = std::max(needed, 2 * left_.size());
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
  // Output x of the current group (lane x, or a later group's for x >= 8) has its first tap at
  // history index lead_ + first(8p + x) - first(8p); it can be made while its last tap is held.
  // Counted first, so the output grows once by exactly what is written.
  if (given_ >= limit || held_ < lead_ + taps_) return;
  const uint64_t start = uint64_t{kLanes} * pattern_;
  const uint64_t last = held_ - lead_ - taps_ + start * down_ / up_;
  const uint64_t fit = ((last + 1) * up_ + down_ - 1) / down_ - start;
  if (fit <= lane_) return;
  const auto count = static_cast<size_t>(std::min(fit - lane_, limit - given_));
  const size_t at = out.size();
  out.resize(at + 2 * count);
  Cursor cursor{0, pattern_};
  Convolve(table_.data() + tableStart_, width_, groupAdvance_.data(), patterns_, left_.data(),
           right_.data(), lane_, count, cursor, out.data() + at);
  given_ += count;
  lane_ = static_cast<uint32_t>((lane_ + count) % kLanes);
  pattern_ = cursor.pattern;
  // Keep what the current group and later ones still need.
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
