#pragma once
// The machine's time as the tools count it: units of 1 / (1,193,182 x 617,400) second, the
// timeline on which the timer's interrupts and the card's frames both fall (platform/pc.h).

#include <cmath>
#include <cstdint>

#include "platform/pc.h"

namespace trombulato::tools {

constexpr uint64_t kUnitsPerMs = kTimeUnitsPerSecond / 1000;

// Seconds to the nearest unit.
inline uint64_t UnitsOf(double seconds) {
  return static_cast<uint64_t>(std::llround(seconds * double(kTimeUnitsPerSecond)));
}

inline double SecondsOf(uint64_t units) {
  return double(units) / double(kTimeUnitsPerSecond);
}

}  // namespace trombulato::tools
