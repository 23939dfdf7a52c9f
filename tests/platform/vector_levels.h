#pragma once
// The accelerated levels the version tests run at, each against the plain loops.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/vector_level.h"

namespace trombulato {

inline void PrintTo(VectorLevel level, std::ostream* out) {
  *out << VectorLevelName(level);
}

namespace testing {

inline auto AcceleratedLevels() {
  return ::testing::Values(VectorLevel::kBaseline, VectorLevel::kAvx2, VectorLevel::kAvx512);
}

inline std::string LevelName(const ::testing::TestParamInfo<VectorLevel>& info) {
  return VectorLevelName(info.param);
}

// Whether the machine runs the versions of `level` (a test skips when it does not).
inline bool MachineRuns(VectorLevel level) {
  return level <= MachineVectorLevel();
}

}  // namespace testing
}  // namespace trombulato

// Skips the test on a machine (or a build) without the versions of `level`.
#define SKIP_WITHOUT_LEVEL(level)                               \
  if (!::trombulato::testing::MachineRuns(level))               \
  GTEST_SKIP() << "no " << ::trombulato::VectorLevelName(level) \
               << " versions on this machine or in this build: nothing to compare"
