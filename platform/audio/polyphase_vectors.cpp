// The polyphase converter's loops in vectors (GCC's vector extensions), built for the
// architecture's baseline and, on x86-64, once more for AVX2. On a machine with only SSE2 the
// compiler splits each operation on eight floats into two halves; the sums come out the same
// either way, lane by lane in the same order, and the same as the plain loops'.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/polyphase_kernels.h"

// No product is fused with an add, in any version.
#include "platform/separate_rounding.h"

namespace trombulato::polyphase {
namespace {

// Eight taps at a time.
using Lanes = float __attribute__((vector_size(32)));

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
    case 4: Groups<kWide, 4>(layout, left, right, lane, count, cursor, out); break;
    case 3: Groups<kWide, 3>(layout, left, right, lane, count, cursor, out); break;
    case 2: Groups<kWide, 2>(layout, left, right, lane, count, cursor, out); break;
    default: Groups<kWide, 1>(layout, left, right, lane, count, cursor, out); break;
  }
}

void WindowSeries(size_t taps, double offset, double centre, double beta, double* sum) {
  SeriesFor(taps, offset, centre, beta, sum);
}
void WindowedSinc(const double* sines, const double* sum, size_t taps, double offset, double centre,
                  double cutoff, double i0Beta, double* h) {
  SincFor(sines, sum, taps, offset, centre, cutoff, i0Beta, h);
}
void Convolve(const Layout& layout, size_t sets, const float* left, const float* right, size_t lane,
              size_t count, Cursor& cursor, int16_t* out) {
  ConvolveFor<false>(layout, sets, left, right, lane, count, cursor, out);
}
void Deinterleave(const int16_t* stereo, size_t frames, float* left, float* right) {
  Split(stereo, frames, left, right);
}
constexpr Kernels kVector{
    .name = "vector",
    .windowSeries = WindowSeries,
    .windowedSinc = WindowedSinc,
    .convolve = Convolve,
    .deinterleave = Deinterleave,
};

#if defined(TROMBULATO_AVX2_VERSIONS)
TROMBULATO_AVX2 void WindowSeriesAvx2(size_t taps, double offset, double centre, double beta,
                                      double* sum) {
  SeriesFor(taps, offset, centre, beta, sum);
}
TROMBULATO_AVX2 void WindowedSincAvx2(const double* sines, const double* sum, size_t taps,
                                      double offset, double centre, double cutoff, double i0Beta,
                                      double* h) {
  SincFor(sines, sum, taps, offset, centre, cutoff, i0Beta, h);
}
TROMBULATO_AVX2 void ConvolveAvx2(const Layout& layout, size_t sets, const float* left,
                                  const float* right, size_t lane, size_t count, Cursor& cursor,
                                  int16_t* out) {
  ConvolveFor<true>(layout, sets, left, right, lane, count, cursor, out);
}
TROMBULATO_AVX2 void DeinterleaveAvx2(const int16_t* stereo, size_t frames, float* left,
                                      float* right) {
  Split(stereo, frames, left, right);
}
constexpr Kernels kAvx2{
    .name = "avx2",
    .windowSeries = WindowSeriesAvx2,
    .windowedSinc = WindowedSincAvx2,
    .convolve = ConvolveAvx2,
    .deinterleave = DeinterleaveAvx2,
};
#endif

}  // namespace

const Kernels& VectorKernels() {
  return kVector;
}

const Kernels* Avx2Kernels() {
#if defined(TROMBULATO_AVX2_VERSIONS)
  return &kAvx2;
#else
  return nullptr;
#endif
}

}  // namespace trombulato::polyphase
