#include "platform/gf1/gf1_dc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/load_time_versions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(TROMBULATO_GF1_AVX2_DC)
#include <immintrin.h>
#endif

// Every product is rounded on its own, so the output's bits do not hang on whether the compiler
// may fuse a multiply and an add.
#include "platform/separate_rounding.h"

namespace trombulato {
namespace {

#if defined(__SSE2__)
// Two frames' levels L / 65536 rounded to nearest, ties to even (the default rounding mode), as
// 32-bit integers l0 r0 l1 r1. Adding 1.5 * 2^68 rounds a level to a whole multiple of 2^16 and
// leaves L / 65536 so rounded in the low 32 bits of the sum (a level stays within 2^31); it costs
// less than the conversion instruction.
__m128i Rounded(__m128d first, __m128d second) {
  const __m128d shifter = _mm_set1_pd(0x1.8p68);
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm_add_pd(first, shifter)),
                                         _mm_castpd_ps(_mm_add_pd(second, shifter)),
                                         _MM_SHUFFLE(2, 0, 2, 0)));
}

// Whole groups of four frames, both channels in one register (left in the low lane).
void BaselineGroups(DcStage& s, int16_t* stereo, size_t groups) {
  const DcWeights& w = s.weights;
  const __m128i k = _mm_set1_epi32(w.k);  // k in the low word of each pair
  const __m128d a = _mm_set1_pd(w.a);
  const __m128d p0 = _mm_set1_pd(w.power[0]);
  const __m128d p1 = _mm_set1_pd(w.power[1]);
  const __m128d p2 = _mm_set1_pd(w.power[2]);
  const __m128d p3 = _mm_set1_pd(w.power[3]);
  const __m128i zero = _mm_setzero_si128();
  __m128d start = _mm_load_pd(s.start);
  __m128d partial = _mm_load_pd(s.partial);
  for (size_t g = 0; g < groups; ++g, stereo += 8) {
    auto* at = reinterpret_cast<__m128i*>(stereo);
    const __m128i in = _mm_loadu_si128(at);
    // k x as 32-bit products (x, 0) . (k, 0): l0 r0 l1 r1 and l2 r2 l3 r3.
    const __m128i u01 = _mm_madd_epi16(_mm_unpacklo_epi16(in, zero), k);
    const __m128i u23 = _mm_madd_epi16(_mm_unpackhi_epi16(in, zero), k);
    const __m128d u0 = _mm_cvtepi32_pd(u01);
    const __m128d u1 = _mm_cvtepi32_pd(_mm_shuffle_epi32(u01, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m128d u2 = _mm_cvtepi32_pd(u23);
    const __m128d u3 = _mm_cvtepi32_pd(_mm_shuffle_epi32(u23, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m128d q1 = _mm_add_pd(_mm_mul_pd(a, u0), u1);
    const __m128d q2 = _mm_add_pd(_mm_mul_pd(a, q1), u2);
    partial = _mm_add_pd(_mm_mul_pd(a, q2), u3);
    const __m128d l0 = _mm_add_pd(_mm_mul_pd(p0, start), u0);
    const __m128d l1 = _mm_add_pd(_mm_mul_pd(p1, start), q1);
    const __m128d l2 = _mm_add_pd(_mm_mul_pd(p2, start), q2);
    start = _mm_add_pd(_mm_mul_pd(p3, start), partial);
    // A level is a weighted mean of 16-bit inputs, so its rounded value packs to 16 bits as it is.
    const __m128i levels = _mm_packs_epi32(Rounded(l0, l1), Rounded(l2, start));
    _mm_storeu_si128(at, _mm_subs_epi16(in, levels));
  }
  _mm_store_pd(s.start, start);
  _mm_store_pd(s.partial, partial);
}

// One frame of the group on both channels: the same operations the whole group makes for it.
void Frame(DcStage& s, int16_t* frame) {
  const DcWeights& w = s.weights;
  int32_t pair;
  std::memcpy(&pair, frame, sizeof pair);
  const __m128i in = _mm_cvtsi32_si128(pair);
  const __m128d u = _mm_cvtepi32_pd(
      _mm_madd_epi16(_mm_unpacklo_epi16(in, _mm_setzero_si128()), _mm_set1_epi32(w.k)));
  const __m128d partial =
      s.phase == 0 ? u : _mm_add_pd(_mm_mul_pd(_mm_set1_pd(w.a), _mm_load_pd(s.partial)), u);
  const __m128d level =
      _mm_add_pd(_mm_mul_pd(_mm_set1_pd(w.power[s.phase]), _mm_load_pd(s.start)), partial);
  _mm_store_pd(s.partial, partial);
  if (s.phase == 3) _mm_store_pd(s.start, level);
  pair = _mm_cvtsi128_si32(_mm_subs_epi16(in, _mm_packs_epi32(Rounded(level, level), in)));
  std::memcpy(frame, &pair, sizeof pair);
  s.phase = (s.phase + 1) & 3;
}
#else
int16_t Output(int32_t x, double level) {
  // Round to nearest, ties to even, as the vector path does in the default rounding mode.
  const int32_t y = x - static_cast<int32_t>(std::nearbyint(level / 65536.0));
  return static_cast<int16_t>(std::clamp<int32_t>(y, INT16_MIN, INT16_MAX));
}

// One frame of the group on both channels: the same operations the whole group makes for it.
void Frame(DcStage& s, int16_t* frame) {
  const DcWeights& w = s.weights;
  for (int c = 0; c < 2; ++c) {
    const double u = frame[c] * w.k;
    s.partial[c] = s.phase == 0 ? u : w.a * s.partial[c] + u;
    const double level = w.power[s.phase] * s.start[c] + s.partial[c];
    if (s.phase == 3) s.start[c] = level;
    frame[c] = Output(frame[c], level);
  }
  s.phase = (s.phase + 1) & 3;
}

void BaselineGroups(DcStage& s, int16_t* stereo, size_t groups) {
  for (size_t i = 0; i < 4 * groups; ++i) Frame(s, stereo + 2 * i);
}
#endif

#if defined(TROMBULATO_GF1_AVX2_DC)
// Two groups at a time: lanes 0-1 hold the first group's left and right, lanes 2-3 the second's.
// The input's parts P of both run side by side; the second group's start level is the first's
// last level, computed on its own ahead of the rest. Every level comes from the same operations
// as in the baseline, so the bits are the same.
// With `left` and `right` set, the input comes from the card's sums (saturated and interleaved
// here) and goes to `stereo`; without, it is `stereo` itself.
__attribute__((target("avx2"))) void PairedGroups(DcStage& s, int16_t* stereo, size_t pairs,
                                                  const int32_t* left = nullptr,
                                                  const int32_t* right = nullptr) {
  const DcWeights& w = s.weights;
  const __m128i k = _mm_set1_epi32(w.k);
  const __m256d a = _mm256_set1_pd(w.a);
  const __m256d p0 = _mm256_set1_pd(w.power[0]);
  const __m256d p1 = _mm256_set1_pd(w.power[1]);
  const __m256d p2 = _mm256_set1_pd(w.power[2]);
  const __m128d p3 = _mm_set1_pd(w.power[3]);
  const __m256d shifter = _mm256_set1_pd(0x1.8p68);
  const __m128i zero = _mm_setzero_si128();
  __m128d start = _mm_load_pd(s.start);
  __m128d partial = _mm_load_pd(s.partial);
  for (size_t g = 0; g < pairs; ++g, stereo += 16) {
    auto* at = reinterpret_cast<__m256i*>(stereo);
    __m256i in;
    if (left != nullptr) {
      // Within each half: frames 0 1 and 2 3 (4 5 and 6 7), packed back to 0-3 (4-7).
      const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + 8 * g));
      const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 8 * g));
      in = _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
    } else {
      in = _mm256_loadu_si256(at);
    }
    const __m128i first = _mm256_castsi256_si128(in);        // frames 0-3
    const __m128i second = _mm256_extracti128_si256(in, 1);  // frames 4-7
    // Frame i of both groups side by side, then k x as (x, 0) . (k, 0).
    const __m128i x01 = _mm_unpacklo_epi32(first, second);  // frames 0 4 1 5
    const __m128i x23 = _mm_unpackhi_epi32(first, second);  // frames 2 6 3 7
    const __m256d u0 = _mm256_cvtepi32_pd(_mm_madd_epi16(_mm_unpacklo_epi16(x01, zero), k));
    const __m256d u1 = _mm256_cvtepi32_pd(_mm_madd_epi16(_mm_unpackhi_epi16(x01, zero), k));
    const __m256d u2 = _mm256_cvtepi32_pd(_mm_madd_epi16(_mm_unpacklo_epi16(x23, zero), k));
    const __m256d u3 = _mm256_cvtepi32_pd(_mm_madd_epi16(_mm_unpackhi_epi16(x23, zero), k));
    const __m256d q1 = _mm256_add_pd(_mm256_mul_pd(a, u0), u1);
    const __m256d q2 = _mm256_add_pd(_mm256_mul_pd(a, q1), u2);
    const __m256d q3 = _mm256_add_pd(_mm256_mul_pd(a, q2), u3);
    const __m128d middle = _mm_add_pd(_mm_mul_pd(p3, start), _mm256_castpd256_pd128(q3));
    partial = _mm256_extractf128_pd(q3, 1);
    const __m128d next = _mm_add_pd(_mm_mul_pd(p3, middle), partial);
    const __m256d starts = _mm256_set_m128d(middle, start);
    const __m256d l0 = _mm256_add_pd(_mm256_mul_pd(p0, starts), u0);
    const __m256d l1 = _mm256_add_pd(_mm256_mul_pd(p1, starts), q1);
    const __m256d l2 = _mm256_add_pd(_mm256_mul_pd(p2, starts), q2);
    const __m256d l3 = _mm256_set_m128d(next, middle);
    start = next;
    // Rounded as in the baseline; the shuffles leave frames 0-3 in the low half, 4-7 in the high.
    const __m256 r01 =
        _mm256_shuffle_ps(_mm256_castpd_ps(_mm256_add_pd(l0, shifter)),
                          _mm256_castpd_ps(_mm256_add_pd(l1, shifter)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 r23 =
        _mm256_shuffle_ps(_mm256_castpd_ps(_mm256_add_pd(l2, shifter)),
                          _mm256_castpd_ps(_mm256_add_pd(l3, shifter)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256i levels = _mm256_packs_epi32(_mm256_castps_si256(r01), _mm256_castps_si256(r23));
    _mm256_storeu_si256(at, _mm256_subs_epi16(in, levels));
  }
  _mm_store_pd(s.start, start);
  _mm_store_pd(s.partial, partial);
}
#endif

// The AVX2 version where the machine has it (chosen once, at load, for the calls in this file).
// Sanitizer builds keep the baseline only: the choice is made before their run-times are set up.
#if defined(TROMBULATO_GF1_AVX2_DC) && defined(TROMBULATO_AVX2_AT_LOAD)
__attribute__((target("avx2"))) void Groups(DcStage& s, int16_t* stereo, size_t groups) {
  DcGroupsAvx2(s, stereo, groups);
}
__attribute__((target("default")))
#endif
void Groups(DcStage& s, int16_t* stereo, size_t groups) {
  BaselineGroups(s, stereo, groups);
}

// Whole pairs of groups straight from the sums, where the machine has AVX2; returns the groups
// done (the baseline leaves them all to the interleaving and Groups).
#if defined(TROMBULATO_GF1_AVX2_DC) && defined(TROMBULATO_AVX2_AT_LOAD)
__attribute__((target("avx2"))) size_t SumGroups(DcStage& s, const int32_t* left,
                                                 const int32_t* right, int16_t* stereo,
                                                 size_t groups) {
  PairedGroups(s, stereo, groups / 2, left, right);
  return groups / 2 * 2;
}
__attribute__((target("default")))
#endif
size_t
SumGroups(DcStage&, const int32_t*, const int32_t*, int16_t*, size_t) {
  return 0;
}

int16_t Saturate(int32_t x) {
  return static_cast<int16_t>(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
}

}  // namespace

void DcGroupsBaseline(DcStage& stage, int16_t* stereo, size_t groups) {
  BaselineGroups(stage, stereo, groups);
}

#if defined(TROMBULATO_GF1_AVX2_DC)
__attribute__((target("avx2"))) void DcGroupsAvx2(DcStage& stage, int16_t* stereo, size_t groups) {
  PairedGroups(stage, stereo, groups / 2);
  if (groups % 2 != 0) BaselineGroups(stage, stereo + 16 * (groups / 2), 1);
}
#endif

int32_t DcCoefficient(double frameRate) {
  constexpr double kPi = 3.14159265358979323846;
  return static_cast<int32_t>(
      std::lround(65536.0 * (1.0 - std::exp(-2.0 * kPi * kDcCutoffHz / frameRate))));
}

DcWeights DcWeights::For(int32_t k) {
  DcWeights w;
  w.k = k;
  w.a = static_cast<double>(65536 - k) / 65536.0;
  w.power[0] = w.a;
  for (int i = 1; i < 4; ++i) w.power[i] = w.power[i - 1] * w.a;
  return w;
}

void DcStage::UseWeight(int32_t k) {
  if (k == weights.k) return;
  if (phase > 0) {  // the group closes at the level of its last frame
    for (int c = 0; c < 2; ++c) start[c] = weights.power[phase - 1] * start[c] + partial[c];
    phase = 0;
  }
  weights = DcWeights::For(k);
}

void DcStage::ProcessSums(const int32_t* left, const int32_t* right, int16_t* stereo, size_t frames,
                          int32_t k) {
  UseWeight(k);
  size_t i = 0;
  for (; phase != 0 && i < frames; ++i) {
    stereo[2 * i] = Saturate(left[i]);
    stereo[2 * i + 1] = Saturate(right[i]);
    Frame(*this, stereo + 2 * i);
  }
  i += 4 * SumGroups(*this, left + i, right + i, stereo + 2 * i, (frames - i) / 4);
  for (size_t j = i; j < frames; ++j) {
    stereo[2 * j] = Saturate(left[j]);
    stereo[2 * j + 1] = Saturate(right[j]);
  }
  Process(stereo + 2 * i, frames - i, k);
}

void DcStage::Process(int16_t* stereo, size_t frames, int32_t k) {
  UseWeight(k);
  for (; phase != 0 && frames > 0; --frames, stereo += 2) Frame(*this, stereo);
  const size_t groups = frames / 4;
  Groups(*this, stereo, groups);
  stereo += 8 * groups;
  for (frames -= 4 * groups; frames > 0; --frames, stereo += 2) Frame(*this, stereo);
}

}  // namespace trombulato
