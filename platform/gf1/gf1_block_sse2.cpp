// A block's sums on the x86-64 baseline's vector unit (SSE2): four frames at a time.

#include "platform/gf1/gf1_versions.h"

#if defined(TROMBULATO_GF1_SSE2_VERSIONS)
#include <emmintrin.h>

namespace trombulato::sse2 {

// Whole groups of four (the rows hold a multiple of four).
void Fill(int32_t* sums, size_t count, int32_t value) {
  const __m128i v = _mm_set1_epi32(value);
  for (size_t i = 0; i < count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), v);
}

void Output(const int32_t* left, const int32_t* right, int16_t* stereo, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
    const __m128i packed = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stereo + 2 * i), packed);
  }
  plain::Output(left + i, right + i, stereo + 2 * i, count - i);
}

}  // namespace trombulato::sse2
#endif
