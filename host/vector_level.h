#pragma once
// Which version of a hot loop runs. Each of the card's inner loops and the rate converter's has a
// plain version, built everywhere, and may have faster ones beside it for a vector unit: the one
// every machine of the build's architecture has (SSE2 on x86-64), AVX2 and AVX-512 (F, DQ, BW, VL
// and VBMI, as processors have them from Ice Lake and Zen 4 on). Every version gives the same bits;
// a loop without a version for a level runs the next lower level's. The choice is made here alone,
// once, from what the processor reports when it is first asked; a component takes its table of
// versions for a level when it is made.

#include <cstdint>

namespace trombulato {

enum class VectorLevel : uint8_t {
  kPlain,     // the plain C++ loops
  kBaseline,  // the architecture's own vector unit (SSE2 on x86-64)
  kAvx2,
  kAvx512,
};

// The highest level this build has versions for and this machine runs.
VectorLevel MachineVectorLevel();
// The level components take by default: the machine's, held down by the environment variable
// TROMBULATO_VECTORS ("plain", "baseline", "avx2" or "avx512"), which lets any run check that the
// slower versions give the same output.
VectorLevel ChosenVectorLevel();
const char* VectorLevelName(VectorLevel level);

// The versions for a level that the machine may not reach: the highest it has up to `level`.
template <typename Versions>
const Versions& VersionsFor(VectorLevel level, const Versions& plain, const Versions* baseline,
                            const Versions* avx2, const Versions* avx512 = nullptr) {
  const VectorLevel machine = MachineVectorLevel();
  if (level > machine) level = machine;
  if (level >= VectorLevel::kAvx512 && avx512 != nullptr) return *avx512;
  if (level >= VectorLevel::kAvx2 && avx2 != nullptr) return *avx2;
  if (level >= VectorLevel::kBaseline && baseline != nullptr) return *baseline;
  return plain;
}

}  // namespace trombulato

// x86-64 builds (GCC and clang) carry AVX2 versions, each function marked for AVX2 on its own so
// that nothing else in its file (the inline functions of the headers above all) is built for it.
#if defined(__x86_64__) && defined(__GNUC__)
#define TROMBULATO_AVX2_VERSIONS 1
#define TROMBULATO_AVX2 __attribute__((target("avx2")))
#define TROMBULATO_AVX512_VERSIONS 1
#define TROMBULATO_AVX512 \
  __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl,avx512vbmi")))
#endif
