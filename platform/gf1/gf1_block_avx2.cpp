// A block's sums on AVX2: eight frames at a time.

#include "platform/gf1/gf1_versions.h"

#if defined(TROMBULATO_AVX2_VERSIONS)
#include <immintrin.h>

namespace trombulato::avx2 {

// Whole groups of four (the rows hold a multiple of four).
TROMBULATO_AVX2 void Fill(int32_t* sums, size_t count, int32_t value) {
  const __m256i v = _mm256_set1_epi32(value);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), v);
  if (i < count) _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), _mm256_castsi256_si128(v));
  if (i + 4 < count) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 4), _mm256_castsi256_si128(v));
  }
}

TROMBULATO_AVX2 void Output(const int32_t* left, const int32_t* right, int16_t* stereo,
                            size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
    // Within each half: frames 0 1 and 2 3 (4 5 and 6 7), packed back to 0-3 (4-7).
    const __m256i packed =
        _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stereo + 2 * i), packed);
  }
  sse2::Output(left + i, right + i, stereo + 2 * i, count - i);
}

}  // namespace trombulato::avx2
#endif
