#include "platform/audio/polyphase_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/load_time_versions.h"

namespace trombulato {
namespace {

// Eight taps at a time. On a machine with only SSE2 the compiler splits each operation into two
// halves; the sums come out the same either way, lane by lane in the same order.
using Lanes = float __attribute__((vector_size(32)));
constexpr size_t kLanes = 8;

// A table beyond this many coefficients (1 MB) is left to the general-purpose converter.
constexpr uint64_t kMaxTableFloats = uint64_t{1} << 18;
constexpr size_t kMaxTaps = 512;
// Sets of eight outputs that share one window of the history: each needs two registers for its
// sums, and the window's two and a coefficient need three more of the sixteen.
constexpr uint64_t kMaxSets = 4;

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

// Terms of the window's Bessel series summed for every tap of a row at once: with the argument
// at most the stopband's beta (about 10), term 24 lies below 1e-17 of the sum, far under what a
// float coefficient keeps.
constexpr size_t kWindowTerms = 24;
static_assert(kWindowTerms < kInverseSquares.size());

// Four taps of a row side by side.
using Doubles = double __attribute__((vector_size(32)));
constexpr size_t kDoubles = 4;

// The window's Bessel series for every tap of a row, sixteen taps at a time (up to the next
// multiple of sixteen): each tap's own chain of products and sums is what it always was, but the
// taps side by side fill the vectors and their latencies overlap.
[[gnu::always_inline]] inline void SeriesFor(size_t taps, double offset, double centre, double beta,
                                             double* sum) {
  constexpr size_t kChunk = 4;  // vectors of four taps held in registers together
  const double halfSpan = double(taps) / 2;
  for (size_t base = 0; base < taps; base += kChunk * kDoubles) {
    Doubles y[kChunk];
    Doubles term[kChunk];
    Doubles total[kChunk];
#pragma GCC unroll 4
    for (size_t b = 0; b < kChunk; ++b) {  // (beta sqrt(1 - r^2))^2 / 4, 0 outside the window
      const Doubles k = Doubles{0, 1, 2, 3} + double(base + b * kDoubles);
      const Doubles r = (k - centre - offset) / halfSpan;
      const Doubles inside = beta * beta * (1 - r * r) / 4;
      y[b] = r * r < 1 ? inside : Doubles{};
      term[b] = Doubles{} + 1;
      total[b] = Doubles{} + 1;
    }
    for (size_t n = 1; n <= kWindowTerms; ++n) {
      const double c = kInverseSquares[n];
#pragma GCC unroll 4
      for (size_t b = 0; b < kChunk; ++b) {
        term[b] *= y[b] * c;
        total[b] += term[b];
      }
    }
#pragma GCC unroll 4
    for (size_t b = 0; b < kChunk; ++b) {
      for (size_t i = 0; i < kDoubles; ++i) sum[base + b * kDoubles + i] = total[b][i];
    }
  }
}

// A row's taps from the sines and the window's series, tap by tap as independent work.
[[gnu::always_inline]] inline void SincFor(const double* sines, const double* sum, size_t taps,
                                           double offset, double centre, double cutoff,
                                           double i0Beta, double* h) {
  const double halfSpan = double(taps) / 2;
  const size_t blocks = (taps + kDoubles - 1) / kDoubles;
  for (size_t b = 0; b < blocks; ++b) {
    const Doubles k = Doubles{0, 1, 2, 3} + double(b * kDoubles);
    Doubles sine;
    Doubles series;
    std::memcpy(&sine, sines + b * kDoubles, sizeof sine);
    std::memcpy(&series, sum + b * kDoubles, sizeof series);
    const Doubles t = k - centre - offset;
    const Doubles x = 2 * cutoff * t;
    const Doubles r = t / halfSpan;
    // At x = 0 the quotient is not used.
    const Doubles sinc = ((x < 1e-12) & (x > -1e-12)) ? Doubles{} + 1.0 : sine / (M_PI * x);
    const Doubles tap = ((r < 1) & (r > -1)) ? sinc * series / i0Beta : Doubles{};
    std::memcpy(h + b * kDoubles, &tap, sizeof tap);
  }
}

#if defined(TROMBULATO_AVX2_AT_LOAD)
__attribute__((target("avx2"))) void WindowSeries(size_t taps, double offset, double centre,
                                                  double beta, double* sum) {
  SeriesFor(taps, offset, centre, beta, sum);
}
__attribute__((target("avx2"))) void WindowedSinc(const double* sines, const double* sum,
                                                  size_t taps, double offset, double centre,
                                                  double cutoff, double i0Beta, double* h) {
  SincFor(sines, sum, taps, offset, centre, cutoff, i0Beta, h);
}
__attribute__((target("default")))
#endif
void WindowSeries(size_t taps, double offset, double centre, double beta, double* sum) {
  SeriesFor(taps, offset, centre, beta, sum);
}
#if defined(TROMBULATO_AVX2_AT_LOAD)
__attribute__((target("default")))
#endif
void WindowedSinc(const double* sines, const double* sum, size_t taps, double offset,
                  double centre, double cutoff, double i0Beta, double* h) {
  SincFor(sines, sum, taps, offset, centre, cutoff, i0Beta, h);
}

// One phase row of the Kaiser-windowed sinc, not yet scaled: tap k lies t = k - centre - offset
// input frames from the output. The taps are worked on side by side (the series and the sine's
// rotation each run across the row), which is what makes designing a table of a thousand or more
// phases cheap enough to do at every start.
void PhaseRow(double* h, size_t taps, double offset, double centre, double cutoff, double beta,
              double i0Beta) {
  double sum[kMaxTaps + 16];
  WindowSeries(taps, offset, centre, beta, sum);
  // sin(pi x) for x = 2 cutoff t, rotated from tap to tap by the angle of one frame.
  const double step = 2 * M_PI * cutoff;
  const double stepCos = std::cos(step);
  const double stepSin = std::sin(step);
  const double start = step * (-centre - offset);
  double sines[kMaxTaps + 4];
  double sine = std::sin(start);
  double cosine = std::cos(start);
  // Up to the next multiple of four: the taps are finished four at a time.
  for (size_t k = 0; k < (taps + 3) / 4 * 4; ++k) {
    sines[k] = sine;
    const double next = sine * stepCos + cosine * stepSin;
    cosine = cosine * stepCos - sine * stepSin;
    sine = next;
  }
  WindowedSinc(sines, sum, taps, offset, centre, cutoff, i0Beta, h);
}

struct Cursor {
  size_t pos;        // history index of the current group's window start
  uint32_t pattern;  // the current group's place in the pattern sequence
};

struct Layout {
  const float* table;
  size_t stride;  // window frames from one set of eight outputs to the next
  size_t steps;   // window steps each set sees, at least (sets - 1) * stride
  const uint32_t* advance;
  uint32_t patterns;
};

// Window step t for the sets of eight outputs kFirst..kLast: the window's frames are loaded once
// and met by each set's coefficients.
template <bool kWide, size_t kFirst, size_t kLast, size_t kSets>
[[gnu::always_inline]] inline void Step(const float* left, const float* right,
                                        const float* const (&coefficients)[kSets], size_t t,
                                        Lanes (&l)[kSets], Lanes (&r)[kSets]) {
  Lanes x;
  Lanes y;
  std::memcpy(&x, left + t, sizeof x);
  std::memcpy(&y, right + t, sizeof y);
#pragma GCC unroll 4
  for (size_t h = kFirst; h <= kLast; ++h) {
    Lanes c;
    std::memcpy(&c, coefficients[h] + t * kLanes, sizeof c);
    // In a register for both channels' multiplies: left to itself the compiler loads it again
    // for the second, and loads are what bound this loop. The empty statement changes nothing
    // else.
#if defined(__GNUC__) && !defined(__clang__)  // clang checks the constraint even where unused
    if constexpr (kWide) asm("" : "+x"(c));
#endif
    l[h] += x * c;
    r[h] += y * c;
  }
}

// One run of window steps for the sets of eight outputs kFirst..kLast of a group. With three sets
// or fewer there are registers for a second sum per set, over the odd steps, so that each step
// does not wait on the one before; it joins the first at the run's end.
template <bool kWide, size_t kFirst, size_t kLast, size_t kSets>
[[gnu::always_inline]] inline void Stage(const float*& left, const float*& right,
                                         const float* (&coefficients)[kSets], Lanes (&sl)[kSets],
                                         Lanes (&sr)[kSets], size_t steps) {
  constexpr bool kTwoSums = kLast - kFirst < 3;
  Lanes ol[kSets];
  Lanes orr[kSets];
#pragma GCC unroll 4
  for (size_t h = kFirst; h <= kLast; ++h) {
    ol[h] = Lanes{};
    orr[h] = Lanes{};
  }
  size_t t = 0;
  if constexpr (kTwoSums) {
    for (; t + 2 <= steps; t += 2) {
      Step<kWide, kFirst, kLast>(left, right, coefficients, t, sl, sr);
      Step<kWide, kFirst, kLast>(left, right, coefficients, t + 1, ol, orr);
    }
  }
  for (; t < steps; ++t) Step<kWide, kFirst, kLast>(left, right, coefficients, t, sl, sr);
  if constexpr (kTwoSums) {
#pragma GCC unroll 4
    for (size_t h = kFirst; h <= kLast; ++h) {
      sl[h] += ol[h];
      sr[h] += orr[h];
    }
  }
  left += steps;
  right += steps;
#pragma GCC unroll 4
  for (size_t h = kFirst; h <= kLast; ++h) coefficients[h] += steps * kLanes;
}

// The sets join one stride apart: sets 0..kLast of a group.
template <bool kWide, size_t kSets, size_t kLast = 0>
[[gnu::always_inline]] inline void Join(const float*& left, const float*& right,
                                        const float* (&coefficients)[kSets], Lanes (&sl)[kSets],
                                        Lanes (&sr)[kSets], size_t stride) {
  if constexpr (kLast + 1 < kSets) {
    Stage<kWide, 0, kLast>(left, right, coefficients, sl, sr, stride);
    Join<kWide, kSets, kLast + 1>(left, right, coefficients, sl, sr, stride);
  }
}

// And leave one stride apart: sets kFirst..kSets - 1.
template <bool kWide, size_t kSets, size_t kFirst = 1>
[[gnu::always_inline]] inline void Leave(const float*& left, const float*& right,
                                         const float* (&coefficients)[kSets], Lanes (&sl)[kSets],
                                         Lanes (&sr)[kSets], size_t stride) {
  if constexpr (kFirst < kSets) {
    Stage<kWide, kFirst, kSets - 1>(left, right, coefficients, sl, sr, stride);
    Leave<kWide, kSets, kFirst + 1>(left, right, coefficients, sl, sr, stride);
  }
}

// A group of 8 * kSets outputs, one per lane, from one window of the history at `left`/`right`:
// set h of eight starts h * stride frames into the window and sees `steps` steps of it, so the
// sets overlap and share the window's loads. Each lane's sums run over its steps in one order,
// whatever the group's neighbours, so a frame's value depends only on its own taps.
template <bool kWide, size_t kSets>
[[gnu::always_inline]] inline void Group(const Layout& layout, uint32_t pattern, const float* left,
                                         const float* right, float* sums) {
  const size_t block = layout.steps * kLanes;
  const float* coefficients[kSets];
  Lanes sl[kSets];
  Lanes sr[kSets];
#pragma GCC unroll 4
  for (size_t h = 0; h < kSets; ++h) {
    coefficients[h] = layout.table + (size_t{pattern} * kSets + h) * block;
    sl[h] = Lanes{};
    sr[h] = Lanes{};
  }
  Join<kWide, kSets>(left, right, coefficients, sl, sr, layout.stride);
  Stage<kWide, 0, kSets - 1>(left, right, coefficients, sl, sr,
                             layout.steps - (kSets - 1) * layout.stride);
  Leave<kWide, kSets>(left, right, coefficients, sl, sr, layout.stride);
#pragma GCC unroll 4
  for (size_t h = 0; h < kSets; ++h) {
    std::memcpy(sums + 2 * kLanes * h, &sl[h], sizeof sl[h]);
    std::memcpy(sums + 2 * kLanes * h + kLanes, &sr[h], sizeof sr[h]);
  }
}

using Ints = int32_t __attribute__((vector_size(32)));

// Eight sums of each channel to interleaved 16-bit frames at `out`, after the clamp. Adding
// 1.5 * 2^23 rounds to nearest (even) and leaves the integer, in two's complement, in the low
// bits of the float: each frame is the left one's low half and the right one's above it, so the
// channels are put together without a shuffle.
[[gnu::always_inline]] inline void Store(const float* sums, int16_t* out) {
  constexpr float kRound = 12582912.0f;  // 1.5 * 2^23
  const Lanes low = Lanes{} - 32768.0f;
  const Lanes high = Lanes{} + 32767.0f;
  Lanes l;
  Lanes r;
  std::memcpy(&l, sums, sizeof l);
  std::memcpy(&r, sums + kLanes, sizeof r);
  l = l < low ? low : l;
  l = l > high ? high : l;
  r = r < low ? low : r;
  r = r > high ? high : r;
  l += kRound;
  r += kRound;
  Ints li;
  Ints ri;
  std::memcpy(&li, &l, sizeof li);
  std::memcpy(&ri, &r, sizeof ri);
  const Ints frames = (li & 0xFFFF) | (ri << 16);
  std::memcpy(out, &frames, sizeof frames);
}

// The groups that hold `count` outputs from lane `lane` of the cursor's group on, as interleaved
// 16-bit frames at `out`. A group that the call starts or ends inside is made whole and cut to
// what is wanted. The cursor moves past the groups that are done.
template <bool kWide, size_t kSets>
[[gnu::always_inline]] inline void Groups(const Layout& layout, const float* left,
                                          const float* right, size_t lane, size_t count,
                                          Cursor& cursor, int16_t* out) {
  constexpr size_t kOutputs = kSets * kLanes;
  size_t pos = cursor.pos;
  uint32_t pattern = cursor.pattern;
  while (count != 0) {
    float sums[2 * kOutputs];
    Group<kWide, kSets>(layout, pattern, left + pos, right + pos, sums);
    const size_t n = std::min(kOutputs - lane, count);
    if (n == kOutputs) {
#pragma GCC unroll 4
      for (size_t h = 0; h < kSets; ++h) Store(sums + 2 * kLanes * h, out + 2 * kLanes * h);
    } else {
      int16_t frames[2 * kOutputs];
#pragma GCC unroll 4
      for (size_t h = 0; h < kSets; ++h) Store(sums + 2 * kLanes * h, frames + 2 * kLanes * h);
      std::memcpy(out, frames + 2 * lane, 2 * n * sizeof(int16_t));
    }
    out += 2 * n;
    count -= n;
    lane += n;
    if (lane == kOutputs) {
      lane = 0;
      pos += layout.advance[pattern];
      if (++pattern == layout.patterns) pattern = 0;
    }
  }
  cursor = {pos, pattern};
}

// Interleaved 16-bit frames to one float plane per channel: each frame read as one 32-bit
// integer, the left sample its low half.
[[gnu::always_inline]] inline void Split(const int16_t* stereo, size_t frames, float* left,
                                         float* right) {
  size_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    Ints v;
    std::memcpy(&v, stereo + 2 * i, sizeof v);
    const Lanes l = __builtin_convertvector((v << 16) >> 16, Lanes);
    const Lanes r = __builtin_convertvector(v >> 16, Lanes);
    std::memcpy(left + i, &l, sizeof l);
    std::memcpy(right + i, &r, sizeof r);
  }
  for (; i < frames; ++i) {
    left[i] = stereo[2 * i];
    right[i] = stereo[2 * i + 1];
  }
}

// Makes `count` output frames from lane `lane` of the cursor's group on (the caller has checked
// that the history holds their taps, and that the window may be read past them). kWide: built
// for AVX2, where a vector of eight fits one register.
template <bool kWide>
[[gnu::always_inline]] inline void ConvolveFor(const Layout& layout, size_t sets, const float* left,
                                               const float* right, size_t lane, size_t count,
                                               Cursor& cursor, int16_t* out) {
  switch (sets) {
    case 4:
      Groups<kWide, 4>(layout, left, right, lane, count, cursor, out);
      break;
    case 3:
      Groups<kWide, 3>(layout, left, right, lane, count, cursor, out);
      break;
    case 2:
      Groups<kWide, 2>(layout, left, right, lane, count, cursor, out);
      break;
    default:
      Groups<kWide, 1>(layout, left, right, lane, count, cursor, out);
      break;
  }
}

// Built twice, for AVX2 where the machine has it and for the x86-64 baseline; neither uses fused
// multiply-add, so both give the same bits. Sanitizer builds keep the baseline only: the choice
// between the two is made before their run-times are set up.
#if defined(TROMBULATO_AVX2_AT_LOAD)
__attribute__((target("avx2"))) void Convolve(const Layout& layout, size_t sets, const float* left,
                                              const float* right, size_t lane, size_t count,
                                              Cursor& cursor, int16_t* out) {
  ConvolveFor<true>(layout, sets, left, right, lane, count, cursor, out);
}
__attribute__((target("default")))
#endif
void Convolve(const Layout& layout, size_t sets, const float* left, const float* right, size_t lane,
              size_t count, Cursor& cursor, int16_t* out) {
  ConvolveFor<false>(layout, sets, left, right, lane, count, cursor, out);
}

#if defined(TROMBULATO_AVX2_AT_LOAD)
__attribute__((target("avx2"))) void Deinterleave(const int16_t* stereo, size_t frames, float* left,
                                                  float* right) {
  Split(stereo, frames, left, right);
}
__attribute__((target("default")))
#endif
void Deinterleave(const int16_t* stereo, size_t frames, float* left, float* right) {
  Split(stereo, frames, left, right);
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
  // An even count keeps the centre between two taps; the lanes take any length, so no more are
  // added (30 at 30,870 Hz, 16 at 44,100 Hz).
  taps = std::max<size_t>((taps + 1) / 2 * 2, 2);
  // Each output moves the taps on by no more than their length, so the history always holds
  // the next output's first tap.
  if (taps > kMaxTaps || up * taps > kMaxTableFloats || (down + up - 1) / up > taps) return nullptr;

  // Outputs are made in groups of 8 * sets, which start at every (8 * sets)th output of the
  // stream and repeat after lcm(up, 8 * sets) outputs. Output x lies `first(x)` input frames
  // after output 0's first tap. Lane j of set h of a group whose window starts at input frame w
  // sees frame w + h * stride + i + j at its step i; the window starts `lead` frames before the
  // group's first output's first tap, so every lane's taps fit in its steps.
  auto first = [&](uint64_t x) { return x * down / up; };
  struct Plan {
    uint64_t sets;
    uint64_t stride;
    uint64_t patterns;
    int64_t lowest;  // the least of (a lane's first tap) - (its first step's frame)
    size_t steps;    // per set
  };
  // For each set of a group, the least and the most of (a lane's first tap) - (its lane) over
  // every pattern: they do not depend on the stride, so they are found once per number of sets.
  struct Extent {
    int64_t least;
    int64_t most;
  };
  auto extents = [&](uint64_t sets) {
    std::array<Extent, kMaxSets> e{};
    const uint64_t patterns = up / std::gcd(up, kLanes * sets);
    for (uint64_t h = 0; h < sets; ++h) e[h] = {INT64_MAX, INT64_MIN};
    for (uint64_t g = 0; g < patterns; ++g) {
      const uint64_t start = kLanes * sets * g;
      for (uint64_t h = 0; h < sets; ++h) {
        for (uint64_t j = 0; j < kLanes; ++j) {
          const auto offset = int64_t(first(start + kLanes * h + j) - first(start)) - int64_t(j);
          e[h].least = std::min(e[h].least, offset);
          e[h].most = std::max(e[h].most, offset);
        }
      }
    }
    return e;
  };
  auto plan = [&](uint64_t sets, uint64_t stride, const std::array<Extent, kMaxSets>& e) {
    Plan p{sets, stride, up / std::gcd(up, kLanes * sets), 0, 0};
    int64_t highest = 0;
    for (uint64_t h = 0; h < sets; ++h) {
      p.lowest = std::min(p.lowest, e[h].least - int64_t(h * stride));
      highest = std::max(highest, e[h].most - int64_t(h * stride));
    }
    p.steps = static_cast<size_t>(highest - p.lowest) + taps;
    return p;
  };
  // The layout with the least work per output, by a model of one step with n sets: 2 + n vector
  // loads (two per cycle), 2n multiplies (two per cycle), and the adds' latency of three cycles,
  // halved where a set keeps two sums (three sets or fewer). Counted in half cycles.
  auto work = [](const Plan& p) {
    auto step = [](uint64_t n) { return std::max({2 + n, 2 * n, n <= 3 ? uint64_t{3} : 6}); };
    uint64_t total = (p.steps - (p.sets - 1) * p.stride) * step(p.sets);
    for (uint64_t n = 1; n < p.sets; ++n) total += 2 * p.stride * step(n);
    return total;
  };
  Plan layout = plan(1, 0, extents(1));
  const uint64_t reach = kLanes * down / up + 2;
  for (uint64_t sets = 2; sets <= kMaxSets; ++sets) {
    if (up / std::gcd(up, kLanes * sets) * sets * taps * kLanes > kMaxTableFloats) continue;
    const std::array<Extent, kMaxSets> e = extents(sets);
    for (uint64_t stride = 1; stride <= reach; ++stride) {
      const Plan p = plan(sets, stride, e);
      // The sets must all be running at once for a while, and the table must fit.
      if (p.steps < (sets - 1) * stride || p.patterns * sets * p.steps * kLanes > kMaxTableFloats) {
        continue;
      }
      if (work(p) * layout.sets < work(layout) * sets) layout = p;
    }
  }
  if (layout.patterns * layout.sets * layout.steps * kLanes > kMaxTableFloats) return nullptr;

  std::unique_ptr<PolyphaseConverter> c(new PolyphaseConverter);
  c->up_ = static_cast<uint32_t>(up);
  c->down_ = static_cast<uint32_t>(down);
  c->taps_ = taps;
  c->sets_ = layout.sets;
  c->stride_ = layout.stride;
  c->steps_ = layout.steps;
  c->window_ = (layout.sets - 1) * layout.stride + layout.steps;
  c->lead_ = static_cast<size_t>(-layout.lowest);
  c->patterns_ = static_cast<uint32_t>(layout.patterns);
  c->groupAdvance_.resize(layout.patterns);
  const uint64_t outputs = kLanes * layout.sets;
  for (uint64_t g = 0; g < layout.patterns; ++g) {
    c->groupAdvance_[g] = static_cast<uint32_t>(first(outputs * (g + 1)) - first(outputs * g));
  }

  const double beta = 0.1102 * (kStopbandDb - 8.7);
  const double i0Beta = BesselI0(beta);
  const double cutoff = (pass + stop) / 2 / in;  // cycles per input frame
  const double center = double(taps) / 2 - 1;    // the tap nearest the output's time
  // The phase rows in the order the outputs visit them. Phase p and phase up - p are one row read
  // backwards (the sinc and the window are even), so only phases up to up / 2 are computed.
  std::vector<uint32_t> stepOfPhase(up);
  for (uint64_t s = 0; s < up; ++s) stepOfPhase[s * down % up] = static_cast<uint32_t>(s);
  std::vector<float> rows(up * taps);
  std::vector<double> h(taps + 4);  // rows are made four taps at a time
  for (uint64_t phase = 0; phase <= up / 2; ++phase) {
    // The output lies phase / up of an input frame after its centre tap.
    PhaseRow(h.data(), taps, double(phase) / double(up), center, cutoff, beta, i0Beta);
    double sum = 0;
    for (size_t k = 0; k < taps; ++k) sum += h[k];
    // Each phase passes a constant exactly, so no phase adds a ripple at the output rate.
    float* row = rows.data() + size_t{stepOfPhase[phase]} * taps;
    for (size_t k = 0; k < taps; ++k) row[k] = static_cast<float>(h[k] / sum);
    if (phase != 0 && phase * 2 != up) {
      float* mirror = rows.data() + size_t{stepOfPhase[up - phase]} * taps;
      for (size_t k = 0; k < taps; ++k) mirror[taps - 1 - k] = row[k];
    }
  }
  // Each set's block: for its step i, lane j holds the tap of its output that meets the frame
  // lane j sees there (zero where the output's taps do not reach).
  const size_t block = layout.steps * kLanes;
  c->table_.assign(layout.patterns * layout.sets * block + kLanes, 0.0f);
  const auto address = reinterpret_cast<uintptr_t>(c->table_.data());
  c->tableStart_ = ((32 - address % 32) % 32) / sizeof(float);
  float* at = c->table_.data() + c->tableStart_;
  for (uint64_t g = 0; g < layout.patterns; ++g) {
    const uint64_t start = outputs * g;
    for (uint64_t h = 0; h < layout.sets; ++h, at += block) {
      for (uint64_t j = 0; j < kLanes; ++j) {
        const uint64_t x = start + kLanes * h + j;
        const float* row = rows.data() + x % up * taps;
        // The output's first tap meets step `shift`.
        const auto shift = size_t(int64_t(first(x) - first(start)) -
                                  int64_t(h * layout.stride + j) - layout.lowest);
        for (size_t k = 0; k < taps; ++k) at[(shift + k) * kLanes + j] = row[k];
      }
    }
  }
  c->Reset();
  return c;
}

void PolyphaseConverter::Reset() {
  // The stream begins with silence before it, so the first output (at the first input's time)
  // has its centre tap on the first input frame; group 0's window starts lead_ frames earlier.
  held_ = lead_ + taps_ / 2 - 1;
  const size_t size = held_ + window_ + kLanes;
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
  // A group's window may be read up to window_ + 7 frames past its start, beyond what is held.
  const size_t needed = held_ + frames + window_ + kLanes;
  if (left_.size() < needed) {
    const size_t size = std::max(needed, 2 * left_.size());
    left_.resize(size);
    right_.resize(size);
  }
  float* l = left_.data() + held_;
  float* r = right_.data() + held_;
  if (stereo) {
    Deinterleave(stereo, frames, l, r);
  } else {
    std::fill_n(l, frames, 0.0f);
    std::fill_n(r, frames, 0.0f);
  }
  held_ += frames;
}

size_t PolyphaseConverter::Ready(uint64_t limit) const {
  // Output x of the current group (its lane x, or a later group's) has its first tap at history
  // index lead_ + first(start + x) - first(start); it can be made while its last tap is held.
  if (given_ >= limit || held_ < lead_ + taps_) return 0;
  const uint64_t start = kLanes * sets_ * pattern_;
  const uint64_t last = held_ - lead_ - taps_ + start * down_ / up_;
  const uint64_t fit = ((last + 1) * up_ + down_ - 1) / down_ - start;
  if (fit <= lane_) return 0;
  return static_cast<size_t>(std::min(fit - lane_, limit - given_));
}

void PolyphaseConverter::Make(size_t count, int16_t* out) {
  if (count == 0) return;
  Cursor cursor{0, pattern_};
  const Layout layout{table_.data() + tableStart_, stride_, steps_, groupAdvance_.data(),
                      patterns_};
  Convolve(layout, sets_, left_.data(), right_.data(), lane_, count, cursor, out);
  given_ += count;
  lane_ = static_cast<uint32_t>((lane_ + count) % (kLanes * sets_));
  pattern_ = cursor.pattern;
  // Keep what the current group and later ones still need.
  held_ -= cursor.pos;
  std::memmove(left_.data(), left_.data() + cursor.pos, held_ * sizeof(float));
  std::memmove(right_.data(), right_.data() + cursor.pos, held_ * sizeof(float));
}

void PolyphaseConverter::Drain(std::vector<int16_t>& out, uint64_t limit) {
  // Counted first, so the output grows once by exactly what is written.
  const size_t count = Ready(limit);
  if (count == 0) return;
  const size_t at = out.size();
  out.resize(at + 2 * count);
  Make(count, out.data() + at);
}

void PolyphaseConverter::Take(const int16_t* stereo, size_t frames) {
  if (frames == 0) return;
  Append(stereo, frames);
  taken_ += frames;
}

void PolyphaseConverter::Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) {
  if (frames == 0) return;
  Take(stereo, frames);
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
