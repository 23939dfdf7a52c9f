// The output stage's groups on AVX-512: four groups a step.

#include "platform/gf1/gf1_dc.h"
#include "platform/gf1/gf1_versions.h"

#if defined(TROMBULATO_AVX512_VERSIONS)
#include <immintrin.h>

#include "platform/separate_rounding.h"

// GCC 12 takes the intrinsics' own undefined operand for an unset variable.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace trombulato::avx512 {
namespace {

// k x of frame `frame` of the four groups of `in`: the samples widened, as doubles, times k;
// exact, as the plain version's integer product (|k x| < 2^31).
TROMBULATO_AVX512 inline __m512d InputPart(__m512i in, __m512i frame, __m512d k) {
  const __m128i x = _mm512_castsi512_si128(_mm512_permutexvar_epi32(frame, in));
  return _mm512_mul_pd(_mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(x)), k);
}

// Four groups at a time: 128-bit lane g of each vector holds group g's frames, or its left and
// right. The input's parts P of all four run side by side; the start levels of groups 1 to 3 are
// the last levels of the groups before, worked out one after another ahead of the rest: the one
// chain of a multiply and an add per group, as in the plain version, with four groups' worth of
// independent work beside it. Every level comes from the same operations as in the plain version,
// so the bits are the same. With `left` and `right` set, the input comes from the card's sums
// (saturated and interleaved here) and goes to `stereo`; without, it is `stereo` itself.
TROMBULATO_AVX512 void QuadGroups(DcStage& s, int16_t* stereo, size_t quads,
                                  const int32_t* left = nullptr, const int32_t* right = nullptr) {
  const DcWeights& w = s.weights;
  const __m512d k = _mm512_set1_pd(double(w.k));
  const __m512d a = _mm512_set1_pd(w.a);
  const __m512d p0 = _mm512_set1_pd(w.power[0]);
  const __m512d p1 = _mm512_set1_pd(w.power[1]);
  const __m512d p2 = _mm512_set1_pd(w.power[2]);
  const __m128d p3 = _mm_set1_pd(w.power[3]);
  const __m512d shifter = _mm512_set1_pd(0x1.8p68);
  // Frame i of each group (a 32-bit pair of samples in each 128-bit lane) to the low lanes.
  const __m512i frame0 = _mm512_setr_epi32(0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i frame1 = _mm512_add_epi32(frame0, _mm512_set1_epi32(1));
  const __m512i frame2 = _mm512_add_epi32(frame0, _mm512_set1_epi32(2));
  const __m512i frame3 = _mm512_add_epi32(frame0, _mm512_set1_epi32(3));
  __m128d start = _mm_load_pd(s.start);
  __m128d partial = _mm_load_pd(s.partial);
  for (size_t g = 0; g < quads; ++g, stereo += 32) {
    __m512i in;
    if (left != nullptr) {
      // Within each 128-bit lane: frames 0 1 and 2 3 of a group, packed back to 0-3.
      const __m512i l = _mm512_loadu_si512(left + 16 * g);
      const __m512i r = _mm512_loadu_si512(right + 16 * g);
      in = _mm512_packs_epi32(_mm512_unpacklo_epi32(l, r), _mm512_unpackhi_epi32(l, r));
    } else {
      in = _mm512_loadu_si512(stereo);
    }
    const __m512d u0 = InputPart(in, frame0, k);
    const __m512d u1 = InputPart(in, frame1, k);
    const __m512d u2 = InputPart(in, frame2, k);
    const __m512d u3 = InputPart(in, frame3, k);
    const __m512d q1 = _mm512_add_pd(_mm512_mul_pd(a, u0), u1);
    const __m512d q2 = _mm512_add_pd(_mm512_mul_pd(a, q1), u2);
    const __m512d q3 = _mm512_add_pd(_mm512_mul_pd(a, q2), u3);
    // Group g + 1 starts at group g's last level.
    const __m128d m1 = _mm_add_pd(_mm_mul_pd(p3, start), _mm512_castpd512_pd128(q3));
    const __m128d m2 = _mm_add_pd(_mm_mul_pd(p3, m1), _mm512_extractf64x2_pd(q3, 1));
    const __m128d m3 = _mm_add_pd(_mm_mul_pd(p3, m2), _mm512_extractf64x2_pd(q3, 2));
    partial = _mm512_extractf64x2_pd(q3, 3);
    const __m128d next = _mm_add_pd(_mm_mul_pd(p3, m3), partial);
    const __m512d starts = _mm512_insertf64x2(
        _mm512_insertf64x2(_mm512_insertf64x2(_mm512_castpd128_pd512(start), m1, 1), m2, 2), m3, 3);
    const __m512d l0 = _mm512_add_pd(_mm512_mul_pd(p0, starts), u0);
    const __m512d l1 = _mm512_add_pd(_mm512_mul_pd(p1, starts), q1);
    const __m512d l2 = _mm512_add_pd(_mm512_mul_pd(p2, starts), q2);
    const __m512d l3 = _mm512_insertf64x2(
        _mm512_insertf64x2(_mm512_insertf64x2(_mm512_castpd128_pd512(m1), m2, 1), m3, 2), next, 3);
    start = next;
    // Rounded as in the baseline; the shuffles leave group g's frames in 128-bit lane g.
    const __m512 r01 =
        _mm512_shuffle_ps(_mm512_castpd_ps(_mm512_add_pd(l0, shifter)),
                          _mm512_castpd_ps(_mm512_add_pd(l1, shifter)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 r23 =
        _mm512_shuffle_ps(_mm512_castpd_ps(_mm512_add_pd(l2, shifter)),
                          _mm512_castpd_ps(_mm512_add_pd(l3, shifter)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m512i levels = _mm512_packs_epi32(_mm512_castps_si512(r01), _mm512_castps_si512(r23));
    _mm512_storeu_si512(stereo, _mm512_subs_epi16(in, levels));
  }
  _mm_store_pd(s.start, start);
  _mm_store_pd(s.partial, partial);
}

}  // namespace

TROMBULATO_AVX512 void DcGroups(DcStage& stage, int16_t* stereo, size_t groups) {
  QuadGroups(stage, stereo, groups / 4);
  if (groups % 4 != 0) avx2::DcGroups(stage, stereo + 32 * (groups / 4), groups % 4);
}

TROMBULATO_AVX512 void DcOutput(DcStage& stage, const int32_t* left, const int32_t* right,
                                int16_t* stereo, size_t groups) {
  const size_t done = groups / 4 * 4;
  QuadGroups(stage, stereo, groups / 4, left, right);
  if (groups % 4 != 0) {
    avx2::DcOutput(stage, left + 4 * done, right + 4 * done, stereo + 8 * done, groups % 4);
  }
}

}  // namespace trombulato::avx512
#endif
