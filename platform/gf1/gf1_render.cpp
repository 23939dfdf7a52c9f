#include <algorithm>
#include <bit>

#include "platform/gf1/gf1_chip.h"

namespace trombulato {

void Gf1Card::Chip::Render(int16_t* stereo, size_t count) {
  while (count > 0) {
    const size_t n = std::min(count, kMixBlockFrames);
    Mix(stereo, n);
    stereo += 2 * n;
    count -= n;
  }
}

// Brings the kept outputs of the still voices and the set of live voices up to date.
void Gf1Card::Chip::RefreshStillVoices() {
  for (uint32_t stale = staleVoices; stale != 0; stale &= stale - 1) {
    const unsigned i = static_cast<unsigned>(std::countr_zero(stale));
    const Gf1Voice& v = voices[i];
    const uint32_t bit = 1u << i;
    stillLeft[i] = 0;
    stillRight[i] = 0;
    if (!v.still()) {
      liveVoices |= bit;
      continue;
    }
    liveVoices &= ~bit;
    const StereoGain g = PanGain(v.volume, v.pan);
    const int32_t s = VoiceSample(v, memory.data());
    stillLeft[i] = g.left.Apply(s);
    stillRight[i] = g.right.Apply(s);
  }
  staleVoices = 0;
  stillSumLeft = 0;
  stillSumRight = 0;
  for (unsigned i = 0; i < activeVoices; ++i) {
    if ((mutedVoices >> i & 1) != 0) continue;
    stillSumLeft += stillLeft[i];
    stillSumRight += stillRight[i];
  }
}

// The DAC's output for `count` frames (at most one block): every active voice in turn, sums in
// 32 bits saturated to 16.
void Gf1Card::Chip::Mix(int16_t* stereo, size_t count) {
  const int32_t k = dcCoefficient[activeVoices];
  if (inReset()) {  // nothing runs; the output stage goes on with silence
    std::fill(stereo, stereo + 2 * count, int16_t{0});
    if (dcEnabled) dc.Process(stages, stereo, count, k);
    return;
  }
  if (staleVoices != 0) RefreshStillVoices();
  // The still voices start the sums; the live ones add to them.
  stages.fill(sumLeft.data(), count, stillSumLeft);
  stages.fill(sumRight.data(), count, stillSumRight);
  const uint32_t active = activeVoices >= 32 ? ~0u : (1u << activeVoices) - 1;
  for (uint32_t live = liveVoices & active; live != 0; live &= live - 1) {
    const unsigned i = static_cast<unsigned>(std::countr_zero(live));
    Gf1Voice& v = voices[i];
    MixSums sums{sumLeft.data(), sumRight.data()};
    if ((mutedVoices >> i & 1) != 0) {
      // It steps as it would sounding; what it gives goes nowhere.
      stages.fill(unheardLeft.data(), count, 0);
      stages.fill(unheardRight.data(), count, 0);
      sums = MixSums{unheardLeft.data(), unheardRight.data()};
    }
    RenderVoice(stages, v, i, frames, memory.data(), sums, count);
    if (v.still()) staleVoices |= 1u << i;  // it came to rest: from the next block it is kept
  }
  frames += count;
  // The voices have stepped either way; the DACs off or the line output muted give silence.
  const bool audible = (reset & kResetDac) != 0 && (mixControl & kMixLineOutOff) == 0;
  if (!audible) {
    std::fill(stereo, stereo + 2 * count, int16_t{0});
    if (dcEnabled) dc.Process(stages, stereo, count, k);
    return;
  }
  if (dcEnabled) {
    dc.ProcessSums(stages, sumLeft.data(), sumRight.data(), stereo, count, k);
  } else {
    stages.output(sumLeft.data(), sumRight.data(), stereo, count);
  }
}

}  // namespace trombulato
