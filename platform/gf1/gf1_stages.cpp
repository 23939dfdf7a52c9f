#include "platform/gf1/gf1_stages.h"

#include "platform/gf1/gf1_versions.h"

namespace trombulato {
namespace {

constexpr Gf1Stages kPlain{
    .name = "plain",
    .stretch = plain::Stretch,
    .rampStretch = plain::RampStretch,
    .fill = plain::Fill,
    .output = plain::Output,
    .dcGroups = plain::DcGroups,
    .dcOutput = plain::DcOutput,
};

#if defined(TROMBULATO_GF1_SSE2_VERSIONS)
// No SSE2 ramp: each frame of a ramp has a gain shift of its own, and SSE2 shifts no lane apart.
constexpr Gf1Stages kSse2{
    .name = "sse2",
    .stretch = sse2::Stretch,
    .rampStretch = plain::RampStretch,
    .fill = sse2::Fill,
    .output = sse2::Output,
    .dcGroups = sse2::DcGroups,
    .dcOutput = sse2::DcOutput,
};
constexpr const Gf1Stages* kBaseline = &kSse2;
#else
constexpr const Gf1Stages* kBaseline = nullptr;
#endif

#if defined(TROMBULATO_AVX2_VERSIONS)
constexpr Gf1Stages kAvx2{
    .name = "avx2",
    .stretch = avx2::Stretch,
    .rampStretch = avx2::RampStretch,
    .fill = avx2::Fill,
    .output = avx2::Output,
    .dcGroups = avx2::DcGroups,
    .dcOutput = avx2::DcOutput,
};
constexpr const Gf1Stages* kWide = &kAvx2;
#else
constexpr const Gf1Stages* kWide = nullptr;
#endif

#if defined(TROMBULATO_AVX512_VERSIONS)
// AVX2's but for the slower voices, sixteen frames a step, and the output stage, four groups.
constexpr Gf1Stages kAvx512{
    .name = "avx512",
    .stretch = avx512::Stretch,
    .rampStretch = avx2::RampStretch,
    .fill = avx2::Fill,
    .output = avx2::Output,
    .dcGroups = avx512::DcGroups,
    .dcOutput = avx512::DcOutput,
};
constexpr const Gf1Stages* kWidest = &kAvx512;
#else
constexpr const Gf1Stages* kWidest = nullptr;
#endif

}  // namespace

const Gf1Stages& Gf1StagesFor(VectorLevel level) {
  return VersionsFor(level, kPlain, kBaseline, kWide, kWidest);
}

}  // namespace trombulato
