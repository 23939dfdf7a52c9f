// The voice loops on AVX2, eight frames at a time, for voices that move at most two bytes a frame
// (the faster ones go to the baseline's loop).

#include "platform/gf1/gf1_versions.h"

#if defined(TROMBULATO_AVX2_VERSIONS)
#include <immintrin.h>

namespace trombulato::avx2 {
namespace {

// Eight frames of a voice that moves at most two bytes a frame lie within sixteen bytes of card
// memory: one load from the group's lowest byte and a byte shuffle give all eight byte pairs.
// One group of eight frames. `low` is the lowest position of the group, `offsets` each frame's
// distance above it (at most 511 + 7 * kNarrowStep: 16 bits). Returns the interpolated samples.
TROMBULATO_AVX2 inline __m256i NarrowGroup(const int8_t* memory, uint32_t low, __m128i offsets) {
  const __m128i r = _mm_add_epi16(
      _mm_set1_epi16(static_cast<int16_t>(low & ((1u << kFractionBits) - 1))), offsets);
  const __m128i byte = _mm_srli_epi16(r, kFractionBits);  // from the lowest byte, at most 14
  const __m128i f = _mm_and_si128(_mm_srli_epi16(r, 1), _mm_set1_epi16(0xFF));
  // Word i of the shuffle picks the byte pair [byte, byte + 1].
  const __m128i pick =
      _mm_add_epi16(_mm_or_si128(byte, _mm_slli_epi16(byte, 8)), _mm_set1_epi16(0x0100));
  const __m128i window =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + (low >> kFractionBits)));
  const __m256i pairs = _mm256_cvtepi8_epi16(_mm_shuffle_epi8(window, pick));
  const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), f);
  const __m256i weights =
      _mm256_setr_m128i(_mm_unpacklo_epi16(rest, f), _mm_unpackhi_epi16(rest, f));
  return _mm256_madd_epi16(pairs, weights);  // (256 - f) * b0 + f * b1, within 16 bits
}

// How a narrow voice's groups of eight frames meet card memory, forwards or backwards: frame i
// lies i steps above the group's first position, or, running backwards, 7 - i steps above its
// last.
struct NarrowWalk {
  explicit NarrowWalk(int32_t delta)
      : backwards(delta < 0),
        step(static_cast<uint32_t>(backwards ? -delta : delta)),
        step16(_mm_set1_epi16(static_cast<int16_t>(step))),
        offsets(Offsets(7, frame)),
        lowFromFirst(backwards ? 7 * step : 0),
        advance(8 * static_cast<uint32_t>(delta)) {}

  // Offsets of frames `lanes` when `last` is the group's last frame.
  __m128i Offsets(int16_t last, __m128i lanes) const {
    return _mm_mullo_epi16(backwards ? _mm_sub_epi16(_mm_set1_epi16(last), lanes) : lanes, step16);
  }
  // The group of the last one to seven frames from `position`: the lanes past the end repeat the
  // last position (so they read nothing outside the stretch); `low` is its lowest position.
  __m128i TailOffsets(uint32_t position, int16_t last, uint32_t& low) const {
    low = position - (backwards ? static_cast<uint32_t>(last) * step : 0);
    return Offsets(last, _mm_min_epi16(frame, _mm_set1_epi16(last)));
  }

  const __m128i frame = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  bool backwards;
  uint32_t step;
  __m128i step16;
  __m128i offsets;        // a whole group's
  uint32_t lowFromFirst;  // from the group's first position to its lowest
  uint32_t advance;       // from one group's first position to the next one's
};

// Adds the samples times the gains to eight entries of the rows; `keep` masks the frames.
TROMBULATO_AVX2 inline void AddGroup(__m256i s, __m256i mantissaLeft, __m128i shiftLeft,
                                     __m256i mantissaRight, __m128i shiftRight, __m256i keep,
                                     int32_t* left, int32_t* right) {
  const __m256i l = _mm256_sra_epi32(_mm256_madd_epi16(s, mantissaLeft), shiftLeft);
  const __m256i r = _mm256_sra_epi32(_mm256_madd_epi16(s, mantissaRight), shiftRight);
  auto* outLeft = reinterpret_cast<__m256i*>(left);
  auto* outRight = reinterpret_cast<__m256i*>(right);
  _mm256_storeu_si256(outLeft,
                      _mm256_add_epi32(_mm256_loadu_si256(outLeft), _mm256_and_si256(l, keep)));
  _mm256_storeu_si256(outRight,
                      _mm256_add_epi32(_mm256_loadu_si256(outRight), _mm256_and_si256(r, keep)));
}

TROMBULATO_AVX2 void Narrow(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain,
                            int32_t* left, int32_t* right, size_t frames) {
  const NarrowWalk walk(delta);
  const __m256i mantissaLeft = _mm256_set1_epi32(gain.left.mantissa);
  const __m256i mantissaRight = _mm256_set1_epi32(gain.right.mantissa);
  const __m128i shiftLeft = _mm_cvtsi32_si128(gain.left.shift);
  const __m128i shiftRight = _mm_cvtsi32_si128(gain.right.shift);
  const __m256i all = _mm256_set1_epi32(-1);
  size_t i = 0;
  for (; i + 8 <= frames; i += 8, position += walk.advance) {
    const __m256i s = NarrowGroup(memory, position - walk.lowFromFirst, walk.offsets);
    AddGroup(s, mantissaLeft, shiftLeft, mantissaRight, shiftRight, all, left + i, right + i);
  }
  if (i < frames) {
    // The last one to seven frames, which add nothing past the end.
    const auto last = static_cast<int16_t>(frames - i - 1);
    uint32_t low = 0;
    const __m128i tail = walk.TailOffsets(position, last, low);
    const __m256i keep =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(last + 1), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    AddGroup(NarrowGroup(memory, low, tail), mantissaLeft, shiftLeft, mantissaRight, shiftRight,
             keep, left + i, right + i);
  }
}

// Eight frames of a ramp: each lane's gains from its own volume, as RampApply works them out.
TROMBULATO_AVX2 inline __m256i RampSide(__m256i s, __m256i volume, __m256i attenuation) {
  const __m256i v = _mm256_sub_epi32(volume, attenuation);
  const __m256i sounding = _mm256_cmpgt_epi32(v, _mm256_setzero_si256());
  const __m256i mantissa = _mm256_and_si256(
      _mm256_add_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(256)),
      sounding);
  const __m256i shift = _mm256_sub_epi32(_mm256_set1_epi32(kGainShift), _mm256_srai_epi32(v, 8));
  return _mm256_srav_epi32(_mm256_madd_epi16(s, mantissa), shift);  // 0 where silent
}

TROMBULATO_AVX2 inline void AddRampGroup(__m256i s, __m256i volume, const RampGain& ramp,
                                         __m256i keep, int32_t* left, int32_t* right) {
  const __m256i l = RampSide(s, volume, _mm256_set1_epi32(ramp.attenuationLeft));
  const __m256i r = RampSide(s, volume, _mm256_set1_epi32(ramp.attenuationRight));
  auto* outLeft = reinterpret_cast<__m256i*>(left);
  auto* outRight = reinterpret_cast<__m256i*>(right);
  _mm256_storeu_si256(outLeft,
                      _mm256_add_epi32(_mm256_loadu_si256(outLeft), _mm256_and_si256(l, keep)));
  _mm256_storeu_si256(outRight,
                      _mm256_add_epi32(_mm256_loadu_si256(outRight), _mm256_and_si256(r, keep)));
}

TROMBULATO_AVX2 void RampNarrow(const int8_t* memory, uint32_t position, int32_t delta,
                                const RampGain& ramp, int32_t* left, int32_t* right,
                                size_t frames) {
  const NarrowWalk walk(delta);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i volume = _mm256_add_epi32(_mm256_set1_epi32(ramp.volume),
                                    _mm256_mullo_epi32(lane, _mm256_set1_epi32(ramp.step)));
  const __m256i volumeAdvance = _mm256_set1_epi32(8 * ramp.step);
  const __m256i all = _mm256_set1_epi32(-1);
  size_t i = 0;
  for (; i + 8 <= frames; i += 8, position += walk.advance) {
    const __m256i s = NarrowGroup(memory, position - walk.lowFromFirst, walk.offsets);
    AddRampGroup(s, volume, ramp, all, left + i, right + i);
    volume = _mm256_add_epi32(volume, volumeAdvance);
  }
  if (i < frames) {
    // As in Narrow; the lanes past the end add nothing whatever their volumes.
    const auto last = static_cast<int16_t>(frames - i - 1);
    uint32_t low = 0;
    const __m128i tail = walk.TailOffsets(position, last, low);
    const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(last + 1), lane);
    AddRampGroup(NarrowGroup(memory, low, tail), volume, ramp, keep, left + i, right + i);
  }
}

}  // namespace

TROMBULATO_AVX2 void RampStretch(const int8_t* memory, uint32_t position, int32_t delta,
                                 RampGain ramp, int32_t* left, int32_t* right, size_t frames) {
  if (IsNarrow(delta)) return RampNarrow(memory, position, delta, ramp, left, right, frames);
  plain::RampStretch(memory, position, delta, ramp, left, right, frames);
}

TROMBULATO_AVX2 void Stretch(const int8_t* memory, uint32_t position, int32_t delta,
                             StereoGain gain, int32_t* left, int32_t* right, size_t frames) {
  if (IsNarrow(delta)) return Narrow(memory, position, delta, gain, left, right, frames);
  sse2::Stretch(memory, position, delta, gain, left, right, frames);
}

}  // namespace trombulato::avx2
#endif
