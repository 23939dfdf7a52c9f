#pragma once
// One peer library rendering a module once, to memory, as 16-bit stereo with linear interpolation.
// Each peer program links exactly one library, so its start-up cost is its own.

#include <cstdint>
#include <string>
#include <vector>

namespace trombulato::peers {

struct PeerRender {
  bool ok = false;
  uint64_t frames = 0;  // stereo frames rendered until the song's end
  int peak = 0;         // largest absolute sample, so a silent render is visible
  std::string error;
};

// The library's name as the comparison prints it.
const char* PeerName();

// Parses the module from memory and renders it once at `rate`.
PeerRender RenderOnce(const std::vector<uint8_t>& file, unsigned rate);

// Frames are rendered in blocks of this size into one reused buffer.
constexpr size_t kBlockFrames = 4096;

inline int BlockPeak(const int16_t* stereo, size_t frames, int peak) {
  for (size_t i = 0; i < frames * 2; ++i) {
    const int v = stereo[i] < 0 ? -stereo[i] : stereo[i];
    if (v > peak) peak = v;
  }
  return peak;
}

}  // namespace trombulato::peers
