#pragma once
// The machine's time as the tools count it: units of 1 / (1,193,182 x 617,400) second, the
// timeline on which the timer's interrupts and the card's frames both fall (platform/pc.h).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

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

// A time as minutes, seconds and tenths: "1:02.3"; rounded down (so that a time shown is never
// ahead of the song), or to the nearest tenth (a length).
inline std::string ClockText(double seconds, bool nearest = false) {
  const long tenths =
      static_cast<long>(nearest ? std::lround(seconds * 10) : std::floor(seconds * 10));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

}  // namespace trombulato::tools
