// The plain loops of a block's sums: their start, and the DAC's output from them.

#include <algorithm>

#include "platform/gf1/gf1_versions.h"

namespace trombulato::plain {

void Fill(int32_t* sums, size_t count, int32_t value) {
  std::fill(sums, sums + count, value);
}

// The frame's sums are taken in 32 bits and saturated to signed 16 bits.
void Output(const int32_t* left, const int32_t* right, int16_t* stereo, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    stereo[2 * i] = static_cast<int16_t>(std::clamp<int32_t>(left[i], INT16_MIN, INT16_MAX));
    stereo[2 * i + 1] = static_cast<int16_t>(std::clamp<int32_t>(right[i], INT16_MIN, INT16_MAX));
  }
}

}  // namespace trombulato::plain
