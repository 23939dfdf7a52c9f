#pragma once
// Test data that shows where each byte went: n bytes counting from `first` in steps of `step`,
// wrapping at 256.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trombulato::fakes {

inline std::vector<uint8_t> SteppedBytes(size_t n, int step, int first = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i * step);
  return v;
}

}  // namespace trombulato::fakes
