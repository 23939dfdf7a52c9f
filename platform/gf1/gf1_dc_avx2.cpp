// The output stage's groups on AVX2: two groups a step.

#include "platform/gf1/gf1_dc.h"
#include "platform/gf1/gf1_versions.h"

#if defined(TROMBULATO_AVX2_VERSIONS)
#include <immintrin.h>

#include "platform/separate_rounding.h"

namespace trombulato::avx2 {
namespace {

// Two groups at a time: lanes 0-1 hold the first group's left and right, lanes 2-3 the second's.
// The input's parts P of both run side by side; the second group's start level is the first's
// last level, computed on its own ahead of the rest. Every level comes from the same operations
// as in the plain version, so the bits are the same.
// With `left` and `right` set, the input comes from the card's sums (saturated and interleaved
// here) and goes to `stereo`; without, it is `stereo` itself.
TROMBULATO_AVX2 void PairedGroups(DcStage& s, int16_t* stereo, size_t pairs,
                                  const int32_t* left = nullptr, const int32_t* right = nullptr) {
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

}  // namespace

TROMBULATO_AVX2 void DcGroups(DcStage& stage, int16_t* stereo, size_t groups) {
  PairedGroups(stage, stereo, groups / 2);
  if (groups % 2 != 0) sse2::DcGroups(stage, stereo + 16 * (groups / 2), 1);
}

TROMBULATO_AVX2 void DcOutput(DcStage& stage, const int32_t* left, const int32_t* right,
                              int16_t* stereo, size_t groups) {
  const size_t paired = groups / 2 * 2;
  PairedGroups(stage, stereo, groups / 2, left, right);
  if (groups % 2 != 0) {
    sse2::DcOutput(stage, left + 4 * paired, right + 4 * paired, stereo + 8 * paired, 1);
  }
}

}  // namespace trombulato::avx2
#endif
