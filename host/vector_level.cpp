#include "host/vector_level.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace trombulato {
namespace {

VectorLevel Detect() {
#if defined(TROMBULATO_AVX2_VERSIONS)
  // Asked at the first use, in the program's own time (never while it is loaded, before a
  // sanitizer's run-time is set up). The processor's AVX2 and AVX-512 flags count only where the
  // system saves the wide registers, which this query checks too.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi")) {
    return VectorLevel::kAvx512;
  }
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
  return VectorLevel::kBaseline;
}

}  // namespace

VectorLevel MachineVectorLevel() {
  static const VectorLevel level = Detect();
  return level;
}

VectorLevel ChosenVectorLevel() {
  static const VectorLevel level = [] {
    const VectorLevel machine = MachineVectorLevel();
    const char* cap = std::getenv("TROMBULATO_VECTORS");
    if (cap == nullptr) return machine;
    for (VectorLevel l :
         {VectorLevel::kPlain, VectorLevel::kBaseline, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
      if (std::strcmp(cap, VectorLevelName(l)) == 0) return l < machine ? l : machine;
    }
    return machine;  // a name it does not know caps nothing
  }();
  return level;
}

const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::kPlain: return "plain";
    case VectorLevel::kBaseline: return "baseline";
    case VectorLevel::kAvx2: return "avx2";
    case VectorLevel::kAvx512: return "avx512";
  }
  return "?";
}

}  // namespace trombulato
