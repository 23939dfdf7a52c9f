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

// How a set's sums are held. ApartSums: each channel's eight sums in a vector of its own (kWide: built
// for AVX2, where a vector of eight fits one register). PackedSums (AVX-512): both channels' in one
// vector of sixteen, left in the low half, so each step is one multiply and one add for both.
// Either way each lane makes the same operations in the same order.
template <bool kWide>
struct ApartSums {
  static constexpr size_t kGroups = 1;
  Lanes l;
  Lanes r;
  // Window step t of both channels (of each group, the next one `apart` frames later).
  [[gnu::always_inline]] static ApartSums Window(const float* left, const float* right, size_t t,
                                                 size_t /*apart*/) {
    ApartSums x;
    std::memcpy(&x.l, left + t, sizeof x.l);
    std::memcpy(&x.r, right + t, sizeof x.r);
    return x;
  }
  // Adds the window's frames times the set's coefficients at `c`.
  [[gnu::always_inline]] void Add(const ApartSums& x, const float* at) {
    Lanes c;
    std::memcpy(&c, at, sizeof c);
    // In a register for both channels' multiplies: left to itself the compiler loads it again
    // for the second, and loads are what bound this loop. The empty statement changes nothing
    // else.
#if defined(__GNUC__) && !defined(__clang__)  // clang checks the constraint even where unused
    if constexpr (kWide) asm("" : "+x"(c));
#endif
    l += x.l * c;
    r += x.r * c;
  }
  [[gnu::always_inline]] ApartSums& operator+=(const ApartSums& o) {
    l += o.l;
    r += o.r;
    return *this;
  }
  // Left's eight sums, then right's (each group's, the next `apart` floats later).
  [[gnu::always_inline]] void To(float* sums, size_t /*apart*/) const {
    std::memcpy(sums, &l, sizeof l);
    std::memcpy(sums + kLanes, &r, sizeof r);
  }
};

#if defined(TROMBULATO_AVX512_VERSIONS)
using Wide = float __attribute__((vector_size(64)));

// Window step t of both channels, left in the low half. The right half is inserted straight from
// memory, and the coefficients below are broadcast to both halves from memory: the compiler's own
// shuffles would cost a vector operation each. (The instructions are named, not asked for with
// intrinsics, so that the templates around them need no target of their own.)
[[gnu::always_inline]] inline Wide BothChannels(const float* left, const float* right, size_t t) {
  Lanes l;
  std::memcpy(&l, left + t, sizeof l);
  Wide both;
  asm("vinsertf32x8 $1, %2, %g1, %0"
      : "=v"(both)
      : "v"(l), "m"(*reinterpret_cast<const float(*)[kLanes]>(right + t)));
  return both;
}
[[gnu::always_inline]] inline Wide BothHalves(const float* at) {
  Wide c;
  asm("vbroadcastf32x8 %1, %0" : "=v"(c) : "m"(*reinterpret_cast<const float(*)[kLanes]>(at)));
  return c;
}

struct PackedSums {
  static constexpr size_t kGroups = 1;
  Wide v;
  [[gnu::always_inline]] static PackedSums Window(const float* left, const float* right, size_t t,
                                                  size_t /*apart*/) {
    return {BothChannels(left, right, t)};
  }
  [[gnu::always_inline]] void Add(const PackedSums& x, const float* at) { v += x.v * BothHalves(at); }
  [[gnu::always_inline]] PackedSums& operator+=(const PackedSums& o) {
    v += o.v;
    return *this;
  }
  [[gnu::always_inline]] void To(float* sums, size_t /*apart*/) const {
    std::memcpy(sums, &v, sizeof v);
  }
};

// Two groups of one pattern at once (a cycle of the patterns apart): they share the coefficients'
// loads, and where a run keeps one sum per set, each step's add waits on the one before, so a
// group alone waits on its adds' latency; two keep the adders busy. There are registers for it
// (thirty-two).
struct PairedSums {
  static constexpr size_t kGroups = 2;
  Wide a;
  Wide b;
  [[gnu::always_inline]] static PairedSums Window(const float* left, const float* right, size_t t,
                                                  size_t apart) {
    return {BothChannels(left, right, t), BothChannels(left + apart, right + apart, t)};
  }
  [[gnu::always_inline]] void Add(const PairedSums& x, const float* at) {
    const Wide c = BothHalves(at);
    a += x.a * c;
    b += x.b * c;
  }
  [[gnu::always_inline]] PairedSums& operator+=(const PairedSums& o) {
    a += o.a;
    b += o.b;
    return *this;
  }
  [[gnu::always_inline]] void To(float* sums, size_t apart) const {
    std::memcpy(sums, &a, sizeof a);
    std::memcpy(sums + apart, &b, sizeof b);
  }
};
#endif

// Window step t for the sets of eight outputs kFirst..kLast: the window's frames are loaded once
// and met by each set's coefficients.
template <class Sums, size_t kFirst, size_t kLast, size_t kSets>
[[gnu::always_inline]] inline void Step(const float* left, const float* right, size_t apart,
                                        const float* const (&coefficients)[kSets], size_t t,
                                        Sums (&s)[kSets]) {
  const Sums x = Sums::Window(left, right, t, apart);
#pragma GCC unroll 4
  for (size_t h = kFirst; h <= kLast; ++h) s[h].Add(x, coefficients[h] + t * kLanes);
}

// One run of window steps for the sets of eight outputs kFirst..kLast of a group. With three sets
// or fewer there are registers for a second sum per set, over the odd steps, so that each step
// does not wait on the one before; it joins the first at the run's end.
template <class Sums, size_t kFirst, size_t kLast, size_t kSets>
[[gnu::always_inline]] inline void Stage(const float*& left, const float*& right, size_t apart,
                                         const float* (&coefficients)[kSets], Sums (&s)[kSets],
                                         size_t steps) {
  constexpr bool kTwoSums = kLast - kFirst < 3;
  Sums odd[kSets];
#pragma GCC unroll 4
  for (size_t h = kFirst; h <= kLast; ++h) odd[h] = Sums{};
  size_t t = 0;
  if constexpr (kTwoSums) {
    for (; t + 2 <= steps; t += 2) {
      Step<Sums, kFirst, kLast>(left, right, apart, coefficients, t, s);
      Step<Sums, kFirst, kLast>(left, right, apart, coefficients, t + 1, odd);
    }
  }
  for (; t < steps; ++t) Step<Sums, kFirst, kLast>(left, right, apart, coefficients, t, s);
  if constexpr (kTwoSums) {
#pragma GCC unroll 4
    for (size_t h = kFirst; h <= kLast; ++h) s[h] += odd[h];
  }
  left += steps;
  right += steps;
#pragma GCC unroll 4
  for (size_t h = kFirst; h <= kLast; ++h) coefficients[h] += steps * kLanes;
}

// The sets join one stride apart: sets 0..kLast of a group.
template <class Sums, size_t kSets, size_t kLast = 0>
[[gnu::always_inline]] inline void Join(const float*& left, const float*& right, size_t apart,
                                        const float* (&coefficients)[kSets], Sums (&s)[kSets],
                                        size_t stride) {
  if constexpr (kLast + 1 < kSets) {
    Stage<Sums, 0, kLast>(left, right, apart, coefficients, s, stride);
    Join<Sums, kSets, kLast + 1>(left, right, apart, coefficients, s, stride);
  }
}

// And leave one stride apart: sets kFirst..kSets - 1.
template <class Sums, size_t kSets, size_t kFirst = 1>
[[gnu::always_inline]] inline void Leave(const float*& left, const float*& right, size_t apart,
                                         const float* (&coefficients)[kSets], Sums (&s)[kSets],
                                         size_t stride) {
  if constexpr (kFirst < kSets) {
    Stage<Sums, kFirst, kSets - 1>(left, right, apart, coefficients, s, stride);
    Leave<Sums, kSets, kFirst + 1>(left, right, apart, coefficients, s, stride);
  }
}

// A group of 8 * kSets outputs, one per lane, from one window of the history at `left`/`right`:
// set h of eight starts h * stride frames into the window and sees `steps` steps of it, so the
// sets overlap and share the window's loads. Each lane's sums run over its steps in one order,
// whatever the group's neighbours, so a frame's value depends only on its own taps. Where Sums
// makes two groups, the second's window is `apart` frames later and its sums follow the first's.
template <class Sums, size_t kSets>
[[gnu::always_inline]] inline void Group(const Layout& layout, uint32_t pattern, const float* left,
                                         const float* right, size_t apart, float* sums) {
  const size_t block = layout.steps * kLanes;
  const float* coefficients[kSets];
  Sums s[kSets];
#pragma GCC unroll 4
  for (size_t h = 0; h < kSets; ++h) {
    coefficients[h] = layout.table + (size_t{pattern} * kSets + h) * block;
    s[h] = Sums{};
  }
  Join<Sums, kSets>(left, right, apart, coefficients, s, layout.stride);
  Stage<Sums, 0, kSets - 1>(left, right, apart, coefficients, s,
                            layout.steps - (kSets - 1) * layout.stride);
  Leave<Sums, kSets>(left, right, apart, coefficients, s, layout.stride);
#pragma GCC unroll 4
  for (size_t h = 0; h < kSets; ++h) s[h].To(sums + 2 * kLanes * h, 2 * kLanes * kSets);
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

// A group's outputs to `out`: the `n` of them from lane `lane` on.
template <class Sums, size_t kSets>
[[gnu::always_inline]] inline void GroupTo(const Layout& layout, uint32_t pattern,
                                           const float* left, const float* right, size_t lane,
                                           size_t n, int16_t* out) {
  constexpr size_t kOutputs = kSets * kLanes;
  float sums[2 * kOutputs];
  Group<Sums, kSets>(layout, pattern, left, right, 0, sums);
  if (n == kOutputs) {
#pragma GCC unroll 4
    for (size_t h = 0; h < kSets; ++h) Store(sums + 2 * kLanes * h, out + 2 * kLanes * h);
  } else {
    int16_t frames[2 * kOutputs];
#pragma GCC unroll 4
    for (size_t h = 0; h < kSets; ++h) Store(sums + 2 * kLanes * h, frames + 2 * kLanes * h);
    std::memcpy(out, frames + 2 * lane, 2 * n * sizeof(int16_t));
  }
}

// Whole groups of one pattern, `groups` of them a cycle apart from the window at `left`/`right`,
// to outputs a cycle of the patterns apart from `out`: two at a time where Paired makes two.
template <class Single, class Paired, size_t kSets>
[[gnu::always_inline]] inline void PatternGroups(const Layout& layout, uint32_t pattern,
                                                 const float* left, const float* right,
                                                 size_t groups, int16_t* out) {
  constexpr size_t kOutputs = kSets * kLanes;
  const size_t outApart = 2 * kOutputs * layout.patterns;
  size_t c = 0;
  if constexpr (Paired::kGroups == 2) {
    for (; c + 2 <= groups; c += 2) {
      const size_t at = c * layout.cycle;
      float sums[2][2 * kOutputs];
      Group<Paired, kSets>(layout, pattern, left + at, right + at, layout.cycle, sums[0]);
#pragma GCC unroll 4
      for (size_t h = 0; h < kSets; ++h) {
        Store(sums[0] + 2 * kLanes * h, out + c * outApart + 2 * kLanes * h);
        Store(sums[1] + 2 * kLanes * h, out + (c + 1) * outApart + 2 * kLanes * h);
      }
    }
  }
  for (; c < groups; ++c) {
    const size_t at = c * layout.cycle;
    GroupTo<Single, kSets>(layout, pattern, left + at, right + at, 0, kOutputs, out + c * outApart);
  }
}

// The groups that hold `count` outputs from lane `lane` of the cursor's group on, as interleaved
// 16-bit frames at `out`. A group that the call starts or ends inside is made whole and cut to
// what is wanted. The whole groups between are made pattern by pattern: every group of a pattern
// (one a cycle of the patterns apart), then the next pattern's, so that a pattern's coefficients
// are read from the cache they were brought into (the table as a whole is larger than the first
// level's). A group's outputs do not depend on the order. The cursor moves past the groups that
// are done.
template <class Sums, class Paired, size_t kSets>
[[gnu::always_inline]] inline void Groups(const Layout& layout, const float* left,
                                          const float* right, size_t lane, size_t count,
                                          Cursor& cursor, int16_t* out) {
  constexpr size_t kOutputs = kSets * kLanes;
  size_t pos = cursor.pos;
  uint32_t pattern = cursor.pattern;
  auto next = [&] {
    pos += layout.advance[pattern];
    if (++pattern == layout.patterns) pattern = 0;
  };
  if (lane != 0 && count != 0) {  // the rest of a group begun before
    const size_t n = std::min(kOutputs - lane, count);
    GroupTo<Sums, kSets>(layout, pattern, left + pos, right + pos, lane, n, out);
    out += 2 * n;
    count -= n;
    lane += n;
    if (lane < kOutputs) {
      cursor = {pos, pattern};
      return;
    }
    next();
  }
  // Group g + c * patterns of the whole ones lies c cycles after group g.
  const size_t whole = count / kOutputs;
  const size_t rounds = whole / layout.patterns;  // groups of every pattern
  const size_t more = whole % layout.patterns;     // the patterns, from the first, with one more
  const uint32_t first = pattern;
  size_t end = pos;  // where the group after the whole ones starts
  for (size_t g = 0; g < std::min<size_t>(whole, layout.patterns); ++g) {
    if (g == more) end = pos + rounds * layout.cycle;
    PatternGroups<Sums, Paired, kSets>(layout, pattern, left + pos, right + pos,
                                       rounds + (g < more ? 1 : 0), out + 2 * kOutputs * g);
    next();
  }
  if (rounds != 0) {  // else the loop stopped at the group after the whole ones
    pos = end;
    pattern = static_cast<uint32_t>((first + more) % layout.patterns);
  }
  out += 2 * kOutputs * whole;
  count -= kOutputs * whole;
  if (count != 0) {  // the start of a group that ends later
    GroupTo<Sums, kSets>(layout, pattern, left + pos, right + pos, 0, count, out);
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
// that the history holds their taps, and that the window may be read past them), with the sums
// held as `Sums` holds them (and as `Paired` holds two groups of one pattern, where it does).
template <class Sums, class Paired = Sums>
[[gnu::always_inline]] inline void ConvolveFor(const Layout& layout, size_t sets, const float* left,
                                               const float* right, size_t lane, size_t count,
                                               Cursor& cursor, int16_t* out) {
  switch (sets) {
    case 4:
      Groups<Sums, Paired, 4>(layout, left, right, lane, count, cursor, out);
      break;
    case 3:
      Groups<Sums, Paired, 3>(layout, left, right, lane, count, cursor, out);
      break;
    case 2:
      Groups<Sums, Paired, 2>(layout, left, right, lane, count, cursor, out);
      break;
    default:
      Groups<Sums, Paired, 1>(layout, left, right, lane, count, cursor, out);
      break;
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
  ConvolveFor<ApartSums<false>>(layout, sets, left, right, lane, count, cursor, out);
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
  ConvolveFor<ApartSums<true>>(layout, sets, left, right, lane, count, cursor, out);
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

#if defined(TROMBULATO_AVX512_VERSIONS)
// The phase rows and the planes as on AVX2; the convolution with both channels in one vector.
TROMBULATO_AVX512 void ConvolveAvx512(const Layout& layout, size_t sets, const float* left,
                                      const float* right, size_t lane, size_t count,
                                      Cursor& cursor, int16_t* out) {
  ConvolveFor<PackedSums, PairedSums>(layout, sets, left, right, lane, count, cursor, out);
}
constexpr Kernels kAvx512{
    .name = "avx512",
    .windowSeries = WindowSeriesAvx2,
    .windowedSinc = WindowedSincAvx2,
    .convolve = ConvolveAvx512,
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

const Kernels* Avx512Kernels() {
#if defined(TROMBULATO_AVX512_VERSIONS)
  return &kAvx512;
#else
  return nullptr;
#endif
}

}  // namespace trombulato::polyphase
