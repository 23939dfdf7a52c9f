// The output stage's groups on the x86-64 baseline's vector unit (SSE2): both channels of a frame
// in one register.

#include "platform/gf1/gf1_dc.h"
#include "platform/gf1/gf1_versions.h"

#if defined(TROMBULATO_GF1_SSE2_VERSIONS)
#include <emmintrin.h>

#include "platform/separate_rounding.h"

namespace trombulato::sse2 {
namespace {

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

}  // namespace

void DcGroups(DcStage& s, int16_t* stereo, size_t groups) {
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

void DcOutput(DcStage& stage, const int32_t* left, const int32_t* right, int16_t* stereo,
              size_t groups) {
  Output(left, right, stereo, 4 * groups);
  DcGroups(stage, stereo, groups);
}

}  // namespace trombulato::sse2
#endif
