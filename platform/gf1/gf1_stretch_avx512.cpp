// The voice loop on AVX-512, sixteen frames at a time, for voices that move at most two bytes a
// frame (the faster ones, and the ramps, go to AVX2's loops).

#include "platform/gf1/gf1_versions.h"

#if defined(TROMBULATO_AVX512_VERSIONS)
#include <immintrin.h>

// GCC 12 takes the intrinsics' own undefined operand for an unset variable.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace trombulato::avx512 {
namespace {

constexpr int kGroup = 16;

// Sixteen frames of a voice that moves at most two bytes a frame lie within thirty-two bytes of
// card memory: one load from the group's lowest byte and a byte permutation give all sixteen byte
// pairs. `low` is the lowest position of the group, `offsets` each frame's distance above it (at
// most 511 + 15 * kNarrowStep). Returns the interpolated samples, as AVX2's loop makes them.
TROMBULATO_AVX512 inline __m512i NarrowGroup(const int8_t* memory, uint32_t low, __m512i offsets) {
  const __m512i r = _mm512_add_epi32(
      _mm512_set1_epi32(static_cast<int32_t>(low & ((1u << kFractionBits) - 1))), offsets);
  const __m512i byte = _mm512_srli_epi32(r, kFractionBits);  // from the lowest byte, at most 30
  const __m512i f = _mm512_and_si512(_mm512_srli_epi32(r, 1), _mm512_set1_epi32(0xFF));
  // Word i of the permutation picks the byte pair [byte, byte + 1].
  const __m256i pick = _mm512_cvtepi32_epi16(_mm512_add_epi32(
      _mm512_or_si512(byte, _mm512_slli_epi32(byte, 8)), _mm512_set1_epi32(0x0100)));
  const __m256i window =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(memory + (low >> kFractionBits)));
  const __m512i pairs = _mm512_cvtepi8_epi16(_mm256_permutexvar_epi8(pick, window));
  // (256 - f, f) as the low and the high word of each frame.
  const __m512i weights =
      _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(256), f), _mm512_slli_epi32(f, 16));
  return _mm512_madd_epi16(pairs, weights);  // (256 - f) * b0 + f * b1, within 16 bits
}

// Adds the samples times the gains to the rows' entries that `keep` holds (and touches no other).
TROMBULATO_AVX512 inline void AddGroup(__m512i s, __m512i mantissaLeft, __m128i shiftLeft,
                                       __m512i mantissaRight, __m128i shiftRight, __mmask16 keep,
                                       int32_t* left, int32_t* right) {
  const __m512i l = _mm512_sra_epi32(_mm512_madd_epi16(s, mantissaLeft), shiftLeft);
  const __m512i r = _mm512_sra_epi32(_mm512_madd_epi16(s, mantissaRight), shiftRight);
  _mm512_mask_storeu_epi32(left, keep, _mm512_add_epi32(_mm512_maskz_loadu_epi32(keep, left), l));
  _mm512_mask_storeu_epi32(right, keep, _mm512_add_epi32(_mm512_maskz_loadu_epi32(keep, right), r));
}

// Each frame's distance from the group's lowest position when `last` is its last frame: `lanes`
// steps, or (running backwards) last - lanes.
TROMBULATO_AVX512 inline __m512i Offsets(bool backwards, int32_t step, int32_t last,
                                         __m512i lanes) {
  return _mm512_mullo_epi32(backwards ? _mm512_sub_epi32(_mm512_set1_epi32(last), lanes) : lanes,
                            _mm512_set1_epi32(step));
}

TROMBULATO_AVX512 void Narrow(const int8_t* memory, uint32_t position, int32_t delta,
                              StereoGain gain, int32_t* left, int32_t* right, size_t frames) {
  // Frame i lies i steps above the group's first position, or, running backwards, 15 - i steps
  // above its last.
  const bool backwards = delta < 0;
  const auto step = static_cast<int32_t>(backwards ? -delta : delta);
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i whole = Offsets(backwards, step, kGroup - 1, lane);
  const uint32_t lowFromFirst = backwards ? static_cast<uint32_t>((kGroup - 1) * step) : 0;
  const uint32_t advance = static_cast<uint32_t>(kGroup) * static_cast<uint32_t>(delta);
  const __m512i mantissaLeft = _mm512_set1_epi32(gain.left.mantissa);
  const __m512i mantissaRight = _mm512_set1_epi32(gain.right.mantissa);
  const __m128i shiftLeft = _mm_cvtsi32_si128(gain.left.shift);
  const __m128i shiftRight = _mm_cvtsi32_si128(gain.right.shift);
  size_t i = 0;
  for (; i + kGroup <= frames; i += kGroup, position += advance) {
    const __m512i s = NarrowGroup(memory, position - lowFromFirst, whole);
    AddGroup(s, mantissaLeft, shiftLeft, mantissaRight, shiftRight, 0xFFFF, left + i, right + i);
  }
  if (i < frames) {
    // The last one to fifteen frames: the lanes past the end repeat the last position (so they
    // read nothing outside the stretch) and add nothing.
    const auto last = static_cast<int32_t>(frames - i - 1);
    const uint32_t low = position - (backwards ? static_cast<uint32_t>(last * step) : 0);
    const __m512i tail =
        Offsets(backwards, step, last, _mm512_min_epi32(lane, _mm512_set1_epi32(last)));
    AddGroup(NarrowGroup(memory, low, tail), mantissaLeft, shiftLeft, mantissaRight, shiftRight,
             static_cast<__mmask16>((1u << (last + 1)) - 1), left + i, right + i);
  }
}

}  // namespace

TROMBULATO_AVX512 void Stretch(const int8_t* memory, uint32_t position, int32_t delta,
                               StereoGain gain, int32_t* left, int32_t* right, size_t frames) {
  if (IsNarrow(delta)) return Narrow(memory, position, delta, gain, left, right, frames);
  avx2::Stretch(memory, position, delta, gain, left, right, frames);
}

}  // namespace trombulato::avx512
#endif
