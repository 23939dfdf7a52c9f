#include <algorithm>
#include <bit>

#include "platform/gf1/gf1_chip.h"
#include "platform/load_time_versions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace trombulato {
namespace {

int16_t Saturate(int32_t x) {
  return static_cast<int16_t>(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
}

// The sums of `count` frames saturated to 16 bits and interleaved.
void BaselineInterleave(const int32_t* left, const int32_t* right, int16_t* stereo, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
    const __m128i packed = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stereo + 2 * i), packed);
  }
#endif
  for (; i < count; ++i) {
    stereo[2 * i] = Saturate(left[i]);
    stereo[2 * i + 1] = Saturate(right[i]);
  }
}

// Sets the first `count` sums to `value`, rounded up to whole groups of four (the rows hold a
// multiple of four).
void BaselineFill(int32_t* sums, size_t count, int32_t value) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(value);
  for (size_t i = 0; i < count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), v);
#else
  std::fill(sums, sums + count, value);
#endif
}

// Where the machine has AVX2, eight frames a step (chosen once, at load). Sanitizer builds keep
// the baseline only: the choice is made before their run-times are set up.
#if defined(TROMBULATO_AVX2_AT_LOAD)
__attribute__((target("avx2"))) void Interleave(const int32_t* left, const int32_t* right,
                                                int16_t* stereo, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
    // Within each half: frames 0 1 and 2 3 (4 5 and 6 7), packed back to 0-3 (4-7).
    const __m256i packed =
        _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stereo + 2 * i), packed);
  }
  BaselineInterleave(left + i, right + i, stereo + 2 * i, count - i);
}
__attribute__((target("avx2"))) void Fill(int32_t* sums, size_t count, int32_t value) {
  const __m256i v = _mm256_set1_epi32(value);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), v);
  if (i < count) _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), _mm256_castsi256_si128(v));
  if (i + 4 < count) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 4), _mm256_castsi256_si128(v));
  }
}
__attribute__((target("default"))) void Interleave(const int32_t* left, const int32_t* right,
                                                   int16_t* stereo, size_t count) {
  BaselineInterleave(left, right, stereo, count);
}
__attribute__((target("default"))) void Fill(int32_t* sums, size_t count, int32_t value) {
  BaselineFill(sums, count, value);
}
#else
void Interleave(const int32_t* left, const int32_t* right, int16_t* stereo, size_t count) {
  BaselineInterleave(left, right, stereo, count);
}
void Fill(int32_t* sums, size_t count, int32_t value) {
  BaselineFill(sums, count, value);
}
#endif

}  // namespace

void Gf1Card::Chip::Render(int16_t* stereo, size_t count) {
  while (count > 0) {
    const size_t n = std::min(count, kMixBlockFrames);
    Mix(stereo, n);
    stereo += 2 * n;
    count -= n;
  }
}

// Brings the kept outputs of the still voices and the set of live voices up to date.
void Gf1Card::Chip::RefreshStillVoices() {
  for (uint32_t stale = staleVoices; stale != 0; stale &= stale - 1) {
    const unsigned i = static_cast<unsigned>(std::countr_zero(stale));
    const Gf1Voice& v = voices[i];
    const uint32_t bit = 1u << i;
    stillLeft[i] = 0;
    stillRight[i] = 0;
    if (!v.still()) {
      liveVoices |= bit;
      continue;
    }
    liveVoices &= ~bit;
    const StereoGain g = PanGain(v.volume, v.pan);
    const int32_t s = VoiceSample(v, memory.data());
    stillLeft[i] = g.left.Apply(s);
    stillRight[i] = g.right.Apply(s);
  }
  staleVoices = 0;
  stillSumLeft = 0;
  stillSumRight = 0;
  for (unsigned i = 0; i < activeVoices; ++i) {
    stillSumLeft += stillLeft[i];
    stillSumRight += stillRight[i];
  }
}

// The DAC's output for `count` frames (at most one block): every active voice in turn, sums in
// 32 bits saturated to 16.
void Gf1Card::Chip::Mix(int16_t* stereo, size_t count) {
  const int32_t k = dcCoefficient[activeVoices];
  if (inReset()) {  // nothing runs; the output stage goes on with silence
    std::fill(stereo, stereo + 2 * count, int16_t{0});
    if (dcEnabled) dc.Process(stereo, count, k);
    return;
  }
  if (staleVoices != 0) RefreshStillVoices();
  // The still voices start the sums; the live ones add to them.
  Fill(sumLeft.data(), count, stillSumLeft);
  Fill(sumRight.data(), count, stillSumRight);
  const uint32_t active = activeVoices >= 32 ? ~0u : (1u << activeVoices) - 1;
  for (uint32_t live = liveVoices & active; live != 0; live &= live - 1) {
    const unsigned i = static_cast<unsigned>(std::countr_zero(live));
    Gf1Voice& v = voices[i];
    RenderVoice(v, i, frames, memory.data(), MixSums{sumLeft.data(), sumRight.data()}, count);
    if (v.still()) staleVoices |= 1u << i;  // it came to rest: from the next block it is kept
  }
  frames += count;
  // The voices have stepped either way; the DACs off or the line output muted give silence.
  const bool audible = (reset & kResetDac) != 0 && (mixControl & kMixLineOutOff) == 0;
  if (!audible) {
    std::fill(stereo, stereo + 2 * count, int16_t{0});
    if (dcEnabled) dc.Process(stereo, count, k);
    return;
  }
  if (dcEnabled) {
    dc.ProcessSums(sumLeft.data(), sumRight.data(), stereo, count, k);
  } else {
    Interleave(sumLeft.data(), sumRight.data(), stereo, count);
  }
}

}  // namespace trombulato
