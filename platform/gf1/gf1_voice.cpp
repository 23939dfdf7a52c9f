#include "platform/gf1/gf1_voice.h"

namespace trombulato {
namespace {

// Pan attenuation in 12-bit volume units, left uses T[pan], right T[15 - pan]. The last entry is
// larger than any volume: silence.
constexpr std::array<uint16_t, 16> kPanAttenuation = {
    0, 16, 48, 80, 112, 144, 176, 208, 240, 320, 384, 464, 592, 720, 1008, kVolumeSteps};

// How many frames lie between ramp updates, by bits 7..6 of the ramp rate.
constexpr std::array<uint32_t, 4> kRampPeriodMask = {0, 8 - 1, 64 - 1, 512 - 1};

uint32_t Attenuated(const GainTable& gain, unsigned volume, unsigned attenuation) {
  return volume > attenuation ? gain[volume - attenuation] : 0;
}

// One step of the position; returns the new position (or the old one at a one-shot end).
inline uint32_t StepPosition(Gf1Voice& v, uint32_t step) {
  const int64_t pos = v.position;
  const int64_t start = v.loopStart;
  const int64_t end = v.loopEnd;
  const bool loop = (v.control & kCtlLoop) != 0;
  const bool bidi = (v.control & kCtlBidirectional) != 0;
  int64_t next;
  if ((v.control & kCtlBackwards) == 0) {
    next = pos + step;
    if (next > end) {
      if (loop && bidi) {
        next = end - (next - end);
        v.control ^= kCtlBackwards;
      } else if (loop) {
        next = start + (next - end);
      } else if ((v.rampControl & kCtlRollover) == 0) {
        v.control |= kCtlStopped;  // one-shot end: the position holds its last value
        next = pos;
      }
    }
  } else {
    next = pos - step;
    if (next < start) {
      if (loop && bidi) {
        next = start + (start - next);
        v.control ^= kCtlBackwards;
      } else if (loop) {
        next = end - (start - next);
      } else if ((v.rampControl & kCtlRollover) == 0) {
        v.control |= kCtlStopped;
        next = pos;
      }
    }
  }
  return static_cast<uint32_t>(next & kPositionMask);
}

// One ramp update. A step past the bound lands on it and ends the ramp. Loop and bidirectional
// ramps behave like the position does (wrap to the other bound with the overshoot, or reflect
// and turn); the system itself never sets them.
inline void StepRamp(Gf1Voice& v) {
  const int step = v.rampRate & 0x3F;
  const int low = v.rampStart << 4;
  const int high = v.rampEnd << 4;
  const bool loop = (v.rampControl & kCtlLoop) != 0;
  const bool bidi = (v.rampControl & kCtlBidirectional) != 0;
  int next;
  if ((v.rampControl & kCtlBackwards) == 0) {
    next = v.volume + step;
    if (next > high) {
      if (loop && bidi) {
        next = high - (next - high);
        v.rampControl ^= kCtlBackwards;
      } else if (loop) {
        next = low + (next - high);
      } else {
        next = high;
        v.rampControl |= kCtlStopped;
      }
    }
  } else {
    next = v.volume - step;
    if (next < low) {
      if (loop && bidi) {
        next = low + (low - next);
        v.rampControl ^= kCtlBackwards;
      } else if (loop) {
        next = high - (low - next);
      } else {
        next = low;
        v.rampControl |= kCtlStopped;
      }
    }
  }
  v.volume = static_cast<uint16_t>(next < 0 ? 0 : (next > 4095 ? 4095 : next));
}

}  // namespace

GainTable MakeGainTable() {
  GainTable table{};
  // (256 + m) / 512 * 2^(e - 15) * 2^24 = (256 + m) << e: exact in integers.
  for (unsigned v = 1; v < kVolumeSteps; ++v) table[v] = (256u + (v & 0xFF)) << (v >> 8);
  return table;
}

StereoGain PanGain(const GainTable& gain, unsigned volume, unsigned pan) {
  return {Attenuated(gain, volume, kPanAttenuation[pan & 0x0F]),
          Attenuated(gain, volume, kPanAttenuation[15 - (pan & 0x0F)])};
}

int32_t VoiceSample(const Gf1Voice& voice, const int8_t* memory) {
  const uint32_t n = (voice.position >> kFractionBits) & kCardAddressMask;
  const int32_t f = (voice.position >> 1) & 0xFF;  // the upper 8 of the 9 fraction bits
  const int32_t b0 = memory[n];
  const int32_t b1 = memory[(n + 1) & kCardAddressMask];  // always the byte above
  return b0 * 256 + f * (b1 - b0);
}

void RenderVoice(Gf1Voice& voice, unsigned index, uint64_t firstFrame, const int8_t* memory,
                 const GainTable& gain, int32_t* sums, size_t frames) {
  StereoGain g = PanGain(gain, voice.volume, voice.pan);
  const uint32_t step = voice.frequency >> 1;
  const uint32_t periodMask = kRampPeriodMask[voice.rampRate >> 6];
  // The ramp updates on frames where (frame + voice number) is a multiple of its period.
  uint32_t phase = static_cast<uint32_t>(firstFrame + index) & periodMask;
  for (size_t i = 0; i < frames; ++i) {
    const int64_t s = VoiceSample(voice, memory);
    sums[2 * i] += static_cast<int32_t>((s * g.left) >> kGainShift);
    sums[2 * i + 1] += static_cast<int32_t>((s * g.right) >> kGainShift);
    if (voice.running()) voice.position = StepPosition(voice, step);
    // The ramp is independent of the voice: a voice that has stopped is still faded.
    if (voice.ramping() && phase == 0) {
      StepRamp(voice);
      g = PanGain(gain, voice.volume, voice.pan);
    }
    phase = (phase + 1) & periodMask;
  }
}

}  // namespace trombulato
