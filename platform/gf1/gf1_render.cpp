#include <algorithm>
#include <cmath>

#include "platform/gf1/gf1_chip.h"

namespace trombulato {
namespace {

int16_t Saturate(int64_t x) {
  return static_cast<int16_t>(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX));
}

}  // namespace

int32_t DcCoefficient(double frameRate) {
  constexpr double kPi = 3.14159265358979323846;
  return static_cast<int32_t>(
      std::lround(65536.0 * (1.0 - std::exp(-2.0 * kPi * kDcCutoffHz / frameRate))));
}

// y = x - dc, where dc follows x through a one-pole low-pass: together a first-order high-pass.
int16_t DcBlocker::Process(int32_t x, int32_t coefficient) {
  level += ((int64_t{x} << 16) - level) * coefficient >> 16;
  return Saturate(int64_t{x} - ((level + 0x8000) >> 16));
}

void Gf1Card::Chip::Render(int16_t* stereo, size_t count) {
  while (count > 0) {
    const size_t n = std::min(count, kMixBlockFrames);
    Mix(stereo, n);
    if (dcEnabled) {
      const int32_t k = dcCoefficient[activeVoices];
      for (size_t i = 0; i < n; ++i) {
        stereo[2 * i] = dc[0].Process(stereo[2 * i], k);
        stereo[2 * i + 1] = dc[1].Process(stereo[2 * i + 1], k);
      }
    }
    stereo += 2 * n;
    count -= n;
  }
}

// The DAC's output for `count` frames (at most one block): every active voice in turn, sums in
// 32 bits saturated to 16.
void Gf1Card::Chip::Mix(int16_t* stereo, size_t count) {
  if (inReset()) {  // nothing runs
    std::fill(stereo, stereo + 2 * count, int16_t{0});
    return;
  }
  // A voice that neither moves nor ramps gives the same output every frame: it is summed once.
  int32_t constantLeft = 0;
  int32_t constantRight = 0;
  std::fill(sums.begin(), sums.begin() + 2 * count, 0);
  for (unsigned i = 0; i < activeVoices; ++i) {
    Gf1Voice& v = voices[i];
    if (v.running() || v.ramping()) {
      RenderVoice(v, i, frames, memory.data(), gain, sums.data(), count);
      continue;
    }
    const StereoGain g = PanGain(gain, v.volume, v.pan);
    const int64_t s = VoiceSample(v, memory.data());
    constantLeft += static_cast<int32_t>((s * g.left) >> kGainShift);
    constantRight += static_cast<int32_t>((s * g.right) >> kGainShift);
  }
  frames += count;
  // The voices have stepped either way; the DACs off or the line output muted give silence.
  const bool audible = (reset & kResetDac) != 0 && (mixControl & kMixLineOutOff) == 0;
  if (!audible) {
    std::fill(stereo, stereo + 2 * count, int16_t{0});
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    stereo[2 * i] = Saturate(int64_t{sums[2 * i]} + constantLeft);
    stereo[2 * i + 1] = Saturate(int64_t{sums[2 * i + 1]} + constantRight);
  }
}

}  // namespace trombulato
