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

using Ints = int32_t __attribute__((vector_size(32)));

// The clamp and the rounding of a sum to 16 bits: adding 1.5 * 2^23 rounds to nearest (even) and
// leaves the integer, in two's complement, in the low bits of the float.
template <class Vector>
[[gnu::always_inline]] inline void Round(Vector& v) {
  constexpr float kRound = 12582912.0f;  // 1.5 * 2^23
  const Vector low = Vector{} - 32768.0f;
  const Vector high = Vector{} + 32767.0f;
  v = v < low ? low : v;
  v = v > high ? high : v;
  v += kRound;
}

// How a set's sums are held, and how the history and the table that they meet lie. Each kind
// makes each lane's sum with the same operations in the same order.
//
// ApartSums: each channel's eight sums in a vector of its own, the history in one plane per
// channel, each coefficient once (kWide: built for AVX2, where a vector of eight fits one
// register).
template <bool kWide>
struct ApartSums {
  static constexpr size_t kGroups = 1;  // groups made at once
  static constexpr size_t kFloats = 1;  // floats of a frame in a plane
  static constexpr size_t kCopies = 1;  // copies of each coefficient in the table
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
  // Adds the window's frames times the set's coefficients at `at`.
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
  // The set's sixteen sums (each group's, the next `apart` floats later): left's eight, then
  // right's.
  [[gnu::always_inline]] void To(float* sums, size_t /*apart*/) const {
    std::memcpy(sums, &l, sizeof l);
    std::memcpy(sums + kLanes, &r, sizeof r);
  }
  // A set's sums, as To leaves them, to eight interleaved 16-bit frames: each frame is the left
  // one's low half and the right one's above it, so the channels are put together without a
  // shuffle.
  [[gnu::always_inline]] static void Store(const float* sums, int16_t* out) {
    Lanes l;
    Lanes r;
    std::memcpy(&l, sums, sizeof l);
    std::memcpy(&r, sums + kLanes, sizeof r);
    Round(l);
    Round(r);
    Ints li;
    Ints ri;
    std::memcpy(&li, &l, sizeof li);
    std::memcpy(&ri, &r, sizeof ri);
    const Ints frames = (li & 0xFFFF) | (ri << 16);
    std::memcpy(out, &frames, sizeof frames);
  }
};

#if defined(TROMBULATO_AVX512_VERSIONS)
using Wide = float __attribute__((vector_size(64)));
using WideInts = int32_t __attribute__((vector_size(64)));
using Samples = int16_t __attribute__((vector_size(32)));

// FrameSums (AVX-512): a set's sums in one vector of sixteen, the output frames' as they lie in
// the output (left, right, left, ...); the history in one plane of frames as they lie in the
// input, and each coefficient twice, once for each channel's lane. So each step is one load of
// the window, one of the coefficients, one multiply and one add for both channels, and no lane
// is moved.
struct FrameSums {
  static constexpr size_t kGroups = 1;
  static constexpr size_t kFloats = 2;
  static constexpr size_t kCopies = 2;
  Wide v;
  [[gnu::always_inline]] static FrameSums Window(const float* frames, const float* /*right*/,
                                                 size_t t, size_t /*apart*/) {
    FrameSums x;
    std::memcpy(&x.v, frames + 2 * t, sizeof x.v);
    return x;
  }
  [[gnu::always_inline]] void Add(const FrameSums& x, const float* at) {
    Wide c;
    std::memcpy(&c, at, sizeof c);
    v += x.v * c;
  }
  [[gnu::always_inline]] FrameSums& operator+=(const FrameSums& o) {
    v += o.v;
    return *this;
  }
  [[gnu::always_inline]] void To(float* sums, size_t /*apart*/) const {
    std::memcpy(sums, &v, sizeof v);
  }
  // The low half of each rounded sum is its sample.
  [[gnu::always_inline]] static void Store(const float* sums, int16_t* out) {
    Wide v;
    std::memcpy(&v, sums, sizeof v);
    Round(v);
    WideInts i;
    std::memcpy(&i, &v, sizeof i);
    const Samples frames = __builtin_convertvector(i, Samples);
    std::memcpy(out, &frames, sizeof frames);
  }
};

// Two groups of one pattern at once (a cycle of the patterns apart), as FrameSums makes one: they
// share the coefficients' loads, and where a run keeps one sum per set, a group alone waits on
// its adds' latency at each step; two keep the adders busy. There are registers for it
// (thirty-two).
struct FramePairSums {
  static constexpr size_t kGroups = 2;
  static constexpr size_t kFloats = 2;
  static constexpr size_t kCopies = 2;
  Wide a;
  Wide b;
  [[gnu::always_inline]] static FramePairSums Window(const float* frames, const float* /*right*/,
                                                     size_t t, size_t apart) {
    FramePairSums x;
    std::memcpy(&x.a, frames + 2 * t, sizeof x.a);
    std::memcpy(&x.b, frames + 2 * (t + apart), sizeof x.b);
    return x;
  }
  [[gnu::always_inline]] void Add(const FramePairSums& x, const float* at) {
    Wide c;
    std::memcpy(&c, at, sizeof c);
    // Loaded once for both groups (as in ApartSums).
#if defined(__GNUC__) && !defined(__clang__)
    asm("" : "+v"(c));
#endif
    a += x.a * c;
    b += x.b * c;
  }
  [[gnu::always_inline]] FramePairSums& operator+=(const FramePairSums& o) {
    a += o.a;
    b += o.b;
    return *this;
  }
  [[gnu::always_inline]] void To(float* sums, size_t apart) const {
    std::memcpy(sums, &a, sizeof a);
    std::memcpy(sums + apart, &b, sizeof b);
  }
  [[gnu::always_inline]] static void Store(const float* sums, int16_t* out) {
    FrameSums::Store(sums, out);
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
  for (size_t h = kFirst; h <= kLast; ++h)
    s[h].Add(x, coefficients[h] + t * kLanes * Sums::kCopies);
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
  left += steps * Sums::kFloats;
  if constexpr (Sums::kFloats == 1) right += steps;
#pragma GCC unroll 4
  for (size_t h = kFirst; h <= kLast; ++h) coefficients[h] += steps * kLanes * Sums::kCopies;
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

// A group of 8 * kSets outputs, one per lane, from the window of the history at frame `pos`:
// set h of eight starts h * stride frames into the window and sees `steps` steps of it, so the
// sets overlap and share the window's loads. Each lane's sums run over its steps in one order,
// whatever the group's neighbours, so a frame's value depends only on its own taps. Where Sums
// makes two groups, the second's window is `apart` frames later and its sums follow the first's.
template <class Sums, size_t kSets>
[[gnu::always_inline]] inline void Group(const Layout& layout, uint32_t pattern, const float* left,
                                         const float* right, size_t pos, size_t apart,
                                         float* sums) {
  const size_t block = layout.steps * kLanes * Sums::kCopies;
  left += pos * Sums::kFloats;
  if constexpr (Sums::kFloats == 1) right += pos;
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

// A group's outputs to `out`: the `n` of them from lane `lane` on.
template <class Sums, size_t kSets>
[[gnu::always_inline]] inline void GroupTo(const Layout& layout, uint32_t pattern,
                                           const float* left, const float* right, size_t pos,
                                           size_t lane, size_t n, int16_t* out) {
  constexpr size_t kOutputs = kSets * kLanes;
  float sums[2 * kOutputs];
  Group<Sums, kSets>(layout, pattern, left, right, pos, 0, sums);
  if (n == kOutputs) {
#pragma GCC unroll 4
    for (size_t h = 0; h < kSets; ++h) Sums::Store(sums + 2 * kLanes * h, out + 2 * kLanes * h);
  } else {
    int16_t frames[2 * kOutputs];
#pragma GCC unroll 4
    for (size_t h = 0; h < kSets; ++h) {
      Sums::Store(sums + 2 * kLanes * h, frames + 2 * kLanes * h);
    }
    std::memcpy(out, frames + 2 * lane, 2 * n * sizeof(int16_t));
  }
}

// Whole groups of one pattern, `groups` of them a cycle apart from the window at frame `pos`, to
// outputs a cycle of the patterns apart from `out`: two at a time where Paired makes two.
template <class Single, class Paired, size_t kSets>
[[gnu::always_inline]] inline void PatternGroups(const Layout& layout, uint32_t pattern,
                                                 const float* left, const float* right, size_t pos,
                                                 size_t groups, int16_t* out) {
  static_assert(Single::kGroups == 1);
  constexpr size_t kOutputs = kSets * kLanes;
  const size_t outApart = 2 * kOutputs * layout.patterns;
  size_t c = 0;
  if constexpr (Paired::kGroups == 2) {
    for (; c + 2 <= groups; c += 2) {
      float sums[2][2 * kOutputs];
      Group<Paired, kSets>(layout, pattern, left, right, pos + c * layout.cycle, layout.cycle,
                           sums[0]);
#pragma GCC unroll 4
      for (size_t h = 0; h < kSets; ++h) {
        Paired::Store(sums[0] + 2 * kLanes * h, out + c * outApart + 2 * kLanes * h);
        Paired::Store(sums[1] + 2 * kLanes * h, out + (c + 1) * outApart + 2 * kLanes * h);
      }
    }
  }
  for (; c < groups; ++c) {
    GroupTo<Single, kSets>(layout, pattern, left, right, pos + c * layout.cycle, 0, kOutputs,
                           out + c * outApart);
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
    GroupTo<Sums, kSets>(layout, pattern, left, right, pos, lane, n, out);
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
  const size_t more = whole % layout.patterns;    // the patterns, from the first, with one more
  const uint32_t first = pattern;
  size_t end = pos;  // where the group after the whole ones starts
  for (size_t g = 0; g < std::min<size_t>(whole, layout.patterns); ++g) {
    if (g == more) end = pos + rounds * layout.cycle;
    PatternGroups<Sums, Paired, kSets>(layout, pattern, left, right, pos,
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
    GroupTo<Sums, kSets>(layout, pattern, left, right, pos, 0, count, out);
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
    case 4: Groups<Sums, Paired, 4>(layout, left, right, lane, count, cursor, out); break;
    case 3: Groups<Sums, Paired, 3>(layout, left, right, lane, count, cursor, out); break;
    case 2: Groups<Sums, Paired, 2>(layout, left, right, lane, count, cursor, out); break;
    default: Groups<Sums, Paired, 1>(layout, left, right, lane, count, cursor, out); break;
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
// The history's frames as floats, as they lie: sixteen samples a step.
[[gnu::always_inline]] inline void Widen(const int16_t* stereo, size_t frames, float* out) {
  size_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    Samples v;
    std::memcpy(&v, stereo + 2 * i, sizeof v);
    const Wide f = __builtin_convertvector(v, Wide);
    std::memcpy(out + 2 * i, &f, sizeof f);
  }
  for (i *= 2; i < 2 * frames; ++i) out[i] = stereo[i];
}

// The phase rows as on AVX2; the convolution with the frames' channels side by side.
TROMBULATO_AVX512 void ConvolveAvx512(const Layout& layout, size_t sets, const float* frames,
                                      const float* right, size_t lane, size_t count, Cursor& cursor,
                                      int16_t* out) {
  ConvolveFor<FrameSums, FramePairSums>(layout, sets, frames, right, lane, count, cursor, out);
}
TROMBULATO_AVX512 void WidenAvx512(const int16_t* stereo, size_t frames, float* out) {
  Widen(stereo, frames, out);
}
constexpr Kernels kAvx512{
    .name = "avx512",
    .windowSeries = WindowSeriesAvx2,
    .windowedSinc = WindowedSincAvx2,
    .convolve = ConvolveAvx512,
    .deinterleave = DeinterleaveAvx2,
    .framesTogether = true,
    .widen = WidenAvx512,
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
