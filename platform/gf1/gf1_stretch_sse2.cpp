// The voice loop on the x86-64 baseline's vector unit (SSE2): four frames at a time.

#include "platform/gf1/gf1_versions.h"

#if defined(TROMBULATO_GF1_SSE2_VERSIONS)
#include <emmintrin.h>

#include <cstring>

namespace trombulato::sse2 {
namespace {

// The byte at the sample's integer position and the one above it, as one little-endian word.
inline uint32_t BytePair(const int8_t* memory, uint32_t position) {
  uint16_t pair;
  std::memcpy(&pair, memory + (position >> kFractionBits), sizeof pair);
  return pair;
}

}  // namespace

// The byte pairs are read one by one (there is no gather in SSE2) and packed into one register;
// the rest runs in the vector unit:
//   s = madd([b0, b1], [256 - f, f]) per frame, 32 bits, within 16 bits;
//   out = madd([s, sign], [mantissa, 0]) >> shift, exact since |s * mantissa| < 2^24.
void Stretch(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain, int32_t* left,
             int32_t* right, size_t frames) {
  size_t i = 0;
  const auto step = static_cast<uint32_t>(delta);
  const __m128i mantissaLeft = _mm_set1_epi32(gain.left.mantissa);
  const __m128i mantissaRight = _mm_set1_epi32(gain.right.mantissa);
  const __m128i shiftLeft = _mm_cvtsi32_si128(gain.left.shift);
  const __m128i shiftRight = _mm_cvtsi32_si128(gain.right.shift);
  const __m128i k256 = _mm_set1_epi32(256);
  const __m128i kByte = _mm_set1_epi32(0xFF);
  const __m128i advance = _mm_set1_epi32(static_cast<int32_t>(4 * step));
  __m128i positions = _mm_setr_epi32(
      static_cast<int32_t>(position), static_cast<int32_t>(position + step),
      static_cast<int32_t>(position + 2 * step), static_cast<int32_t>(position + 3 * step));
  for (; i + 4 <= frames; i += 4) {
    const uint64_t pairs = uint64_t{BytePair(memory, position)} |
                           uint64_t{BytePair(memory, position + step)} << 16 |
                           uint64_t{BytePair(memory, position + 2 * step)} << 32 |
                           uint64_t{BytePair(memory, position + 3 * step)} << 48;
    position += 4 * step;
    __m128i bytes = _mm_cvtsi64_si128(static_cast<int64_t>(pairs));
    bytes = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);  // each byte sign-extended
    const __m128i f = _mm_and_si128(_mm_srli_epi32(positions, 1), kByte);
    const __m128i weights = _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(k256, f));
    positions = _mm_add_epi32(positions, advance);
    const __m128i s = _mm_madd_epi16(bytes, weights);
    const __m128i l = _mm_sra_epi32(_mm_madd_epi16(s, mantissaLeft), shiftLeft);
    const __m128i r = _mm_sra_epi32(_mm_madd_epi16(s, mantissaRight), shiftRight);
    auto* outLeft = reinterpret_cast<__m128i*>(left + i);
    auto* outRight = reinterpret_cast<__m128i*>(right + i);
    _mm_storeu_si128(outLeft, _mm_add_epi32(_mm_loadu_si128(outLeft), l));
    _mm_storeu_si128(outRight, _mm_add_epi32(_mm_loadu_si128(outRight), r));
  }
  if (i < frames) {
    // The last one to three frames as one more group: the lanes past the end repeat the last
    // position (so they read nothing outside the stretch) and add nothing.
    const size_t rest = frames - i;
    const uint32_t at[4] = {position, position + (rest > 1 ? step : 0),
                            position + (rest > 2 ? 2 * step : (rest > 1 ? step : 0)),
                            position + static_cast<uint32_t>(rest - 1) * step};
    const uint64_t pairs =
        uint64_t{BytePair(memory, at[0])} | uint64_t{BytePair(memory, at[1])} << 16 |
        uint64_t{BytePair(memory, at[2])} << 32 | uint64_t{BytePair(memory, at[3])} << 48;
    const __m128i lanes = _mm_setr_epi32(static_cast<int32_t>(at[0]), static_cast<int32_t>(at[1]),
                                         static_cast<int32_t>(at[2]), static_cast<int32_t>(at[3]));
    const __m128i keep =
        _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int32_t>(rest)), _mm_setr_epi32(0, 1, 2, 3));
    __m128i bytes = _mm_cvtsi64_si128(static_cast<int64_t>(pairs));
    bytes = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    const __m128i f = _mm_and_si128(_mm_srli_epi32(lanes, 1), kByte);
    const __m128i weights = _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(k256, f));
    const __m128i s = _mm_madd_epi16(bytes, weights);
    const __m128i l = _mm_sra_epi32(_mm_madd_epi16(s, mantissaLeft), shiftLeft);
    const __m128i r = _mm_sra_epi32(_mm_madd_epi16(s, mantissaRight), shiftRight);
    auto* outLeft = reinterpret_cast<__m128i*>(left + i);
    auto* outRight = reinterpret_cast<__m128i*>(right + i);
    _mm_storeu_si128(outLeft, _mm_add_epi32(_mm_loadu_si128(outLeft), _mm_and_si128(l, keep)));
    _mm_storeu_si128(outRight, _mm_add_epi32(_mm_loadu_si128(outRight), _mm_and_si128(r, keep)));
  }
}

}  // namespace trombulato::sse2
#endif
