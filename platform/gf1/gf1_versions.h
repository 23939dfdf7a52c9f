/*
 * Declares interchangeable loops under one signature per stage, so RenderVoice can call stretch
 * and rampStretch through a Gf1Stages without knowing the vector unit. Build macros decide which
 * namespaces exist. The voice loops take position and gain by value, so the caller moves the voice
 * on after each run.
 */
#pragma once
// Every version of the chip's stages (their contracts are in gf1_stages.h), by vector unit: the
// plain ones, the x86-64 baseline's (SSE2), AVX2's and AVX-512's. gf1_stages.cpp puts them in
// tables; a version may hand the cases it does not speed up to a slower one.

#include <cstddef>
#include <cstdint>

#include "platform/gf1/gf1_stages.h"

#if defined(__x86_64__) && defined(__SSE2__)
#define TROMBULATO_GF1_SSE2_VERSIONS 1
#endif

namespace trombulato {

namespace plain {
// RenderVoice cuts runs so that no position passes a loop end or wraps, hence the loops need no
// bounds check. Delta is signed, in 1/512 byte: position 1024 with delta -300 reads from bytes 2,
// 1 and 0 over three frames.
void Stretch(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain, int32_t* left,
             int32_t* right, size_t frames);
// Unlike Stretch, this can get a delta of 0, as a stopped voice still ramps. The run ends before
// the volume passes its bound.
void RampStretch(const int8_t* memory, uint32_t position, int32_t delta, RampGain ramp,
                 int32_t* left, int32_t* right, size_t frames);
void Fill(int32_t* sums, size_t count, int32_t value);
void Output(const int32_t* left, const int32_t* right, int16_t* stereo, size_t count);
void DcGroups(DcStage& stage, int16_t* stereo, size_t groups);
void DcOutput(DcStage& stage, const int32_t* left, const int32_t* right, int16_t* stereo,
              size_t groups);
}  // namespace plain

#if defined(TROMBULATO_GF1_SSE2_VERSIONS)
namespace sse2 {
// Position 1280 gives f = 128, so bytes 2 and 3 weigh 128 each.
void Stretch(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain, int32_t* left,
             int32_t* right, size_t frames);
void Fill(int32_t* sums, size_t count, int32_t value);
void Output(const int32_t* left, const int32_t* right, int16_t* stereo, size_t count);
void DcGroups(DcStage& stage, int16_t* stereo, size_t groups);
void DcOutput(DcStage& stage, const int32_t* left, const int32_t* right, int16_t* stereo,
              size_t groups);
}  // namespace sse2
#endif

#if defined(TROMBULATO_AVX2_VERSIONS)
namespace avx2 {
// Also takes the moves that avx512::Stretch finds too wide, so the AVX-512 section needs this one
// declared.
TROMBULATO_AVX2 void Stretch(const int8_t* memory, uint32_t position, int32_t delta,
                             StereoGain gain, int32_t* left, int32_t* right, size_t frames);
TROMBULATO_AVX2 void RampStretch(const int8_t* memory, uint32_t position, int32_t delta,
                                 RampGain ramp, int32_t* left, int32_t* right, size_t frames);
TROMBULATO_AVX2 void Fill(int32_t* sums, size_t count, int32_t value);
TROMBULATO_AVX2 void Output(const int32_t* left, const int32_t* right, int16_t* stereo,
                            size_t count);
TROMBULATO_AVX2 void DcGroups(DcStage& stage, int16_t* stereo, size_t groups);
TROMBULATO_AVX2 void DcOutput(DcStage& stage, const int32_t* left, const int32_t* right,
                              int16_t* stereo, size_t groups);
}  // namespace avx2
#endif

#if defined(TROMBULATO_AVX512_VERSIONS)
namespace avx512 {
TROMBULATO_AVX512 void Stretch(const int8_t* memory, uint32_t position, int32_t delta,
                               StereoGain gain, int32_t* left, int32_t* right, size_t frames);
TROMBULATO_AVX512 void DcGroups(DcStage& stage, int16_t* stereo, size_t groups);
TROMBULATO_AVX512 void DcOutput(DcStage& stage, const int32_t* left, const int32_t* right,
                                int16_t* stereo, size_t groups);
}  // namespace avx512
#endif

}  // namespace trombulato
