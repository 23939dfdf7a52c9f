#include "platform/gf1/gf1_voice.h"

#include <algorithm>
#include <array>

#include "platform/gf1/gf1_stages.h"

namespace trombulato {
namespace {

// Pan attenuation in 12-bit volume units, left uses T[pan], right T[15 - pan]. The last entry is
// larger than any volume: silence.
constexpr std::array<uint16_t, 16> kPanAttenuation = {
    0, 16, 48, 80, 112, 144, 176, 208, 240, 320, 384, 464, 592, 720, 1008, kVolumeSteps};

// How many frames lie between ramp updates, by bits 7..6 of the ramp rate.
constexpr std::array<uint32_t, 4> kRampPeriodMask = {0, 8 - 1, 64 - 1, 512 - 1};

Gain Attenuated(unsigned volume, unsigned attenuation) {
  if (volume <= attenuation) return {0, kGainShift};
  const unsigned v = volume - attenuation;
  return {static_cast<int32_t>(256 + (v & 0xFF)), kGainShift - static_cast<int32_t>(v >> 8)};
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

// How many of the next `want` steps move the position without reaching an end (or, running on
// past the end, the wrap of the position): those need no check.
size_t PlainSteps(const Gf1Voice& v, uint32_t step, size_t want) {
  const bool bounded = (v.control & kCtlLoop) != 0 || (v.rampControl & kCtlRollover) == 0;
  uint32_t room;
  if ((v.control & kCtlBackwards) == 0) {
    const uint32_t limit = bounded ? v.loopEnd : kPositionMask;
    if (v.position > limit) return 0;
    room = limit - v.position;
  } else {
    const uint32_t limit = bounded ? v.loopStart : 0;
    if (v.position < limit) return 0;
    room = v.position - limit;
  }
  if (uint64_t{step} * want <= room) return want;
  return room / step;  // step > 0 here
}

// How many of the next `want` frames of a ramp that updates every frame move the volume without
// reaching a bound (so the frame's update needs no check).
size_t PlainRampFrames(const Gf1Voice& v, size_t want) {
  const int step = v.rampRate & 0x3F;
  int room;  // volume units before the bound
  if ((v.rampControl & kCtlBackwards) == 0) {
    room = (v.rampEnd << 4) - v.volume;
  } else {
    room = v.volume - (v.rampStart << 4);
  }
  if (room < 0) return 0;
  if (step == 0) return want;
  return std::min<size_t>(want, static_cast<size_t>(room / step));
}

// One frame by the full rules: output, the position's step with its ends, the ramp's update.
void OneFrame(Gf1Voice& v, const int8_t* memory, uint32_t step, bool rampUpdate, int32_t& left,
              int32_t& right) {
  const int32_t s = VoiceSample(v, memory);
  const StereoGain g = PanGain(v.volume, v.pan);
  left += g.left.Apply(s);
  right += g.right.Apply(s);
  if (v.running()) v.position = StepPosition(v, step);
  // The ramp is independent of the voice: a voice that has stopped is still faded.
  if (v.ramping() && rampUpdate) StepRamp(v);
}

// A stretch of a voice: a silent one adds nothing (only its position moves), a standing one the
// same output every frame; the others run the voice loop.
void Stretch(const Gf1Stages& versions, const Gf1Voice& v, const int8_t* memory, int32_t delta,
             MixSums sums, size_t frames) {
  const StereoGain gain = PanGain(v.volume, v.pan);
  if (gain.left.mantissa == 0 && gain.right.mantissa == 0) return;
  if (delta == 0) {
    const int32_t s = VoiceSample(v, memory);
    const int32_t left = gain.left.Apply(s);
    const int32_t right = gain.right.Apply(s);
    for (size_t i = 0; i < frames; ++i) {
      sums.left[i] += left;
      sums.right[i] += right;
    }
    return;
  }
  versions.stretch(memory, v.position, delta, gain, sums.left, sums.right, frames);
}

}  // namespace

StereoGain PanGain(unsigned volume, unsigned pan) {
  return {Attenuated(volume, kPanAttenuation[pan & 0x0F]),
          Attenuated(volume, kPanAttenuation[15 - (pan & 0x0F)])};
}

int32_t VoiceSample(const Gf1Voice& voice, const int8_t* memory) {
  const uint32_t n = (voice.position >> kFractionBits) & kCardAddressMask;
  const int32_t f = (voice.position >> 1) & 0xFF;  // the upper 8 of the 9 fraction bits
  const int32_t b0 = memory[n];
  const int32_t b1 = memory[(n + 1) & kCardAddressMask];  // always the byte above
  return b0 * 256 + f * (b1 - b0);
}

// The frames run in stretches up to the next frame that needs the full rules (an end, the wrap,
// a ramp update); such a frame runs on its own.
void RenderVoice(const Gf1Stages& versions, Gf1Voice& voice, unsigned index, uint64_t firstFrame,
                 const int8_t* memory, MixSums sums, size_t frames) {
  const uint32_t step = voice.frequency >> 1;
  const uint32_t periodMask = kRampPeriodMask[voice.rampRate >> 6];
  size_t i = 0;
  while (i < frames) {
    // The ramp updates on frames where (frame + voice number) is a multiple of its period.
    const uint32_t phase = static_cast<uint32_t>(firstFrame + i + index) & periodMask;
    size_t run = frames - i;
    const bool moving = voice.running();
    if (voice.ramping() && periodMask == 0) {
      // The ramp updates every frame: the frames before its bound run with a gain per frame.
      run = PlainRampFrames(voice, run);
      if (moving && run > 0) run = PlainSteps(voice, step, run);
      if (run > 0) {
        const int32_t delta = !moving                                ? 0
                              : (voice.control & kCtlBackwards) != 0 ? -static_cast<int32_t>(step)
                                                                     : static_cast<int32_t>(step);
        const int32_t rampStep = (voice.rampControl & kCtlBackwards) != 0 ? -(voice.rampRate & 0x3F)
                                                                          : (voice.rampRate & 0x3F);
        const unsigned pan = voice.pan & 0x0F;
        versions.rampStretch(
            memory, voice.position, delta,
            RampGain{voice.volume, rampStep, kPanAttenuation[pan], kPanAttenuation[15 - pan]},
            sums.left + i, sums.right + i, run);
        voice.position += static_cast<uint32_t>(delta) * static_cast<uint32_t>(run);
        voice.volume = static_cast<uint16_t>(voice.volume + rampStep * static_cast<int32_t>(run));
        i += run;
        continue;
      }
      OneFrame(voice, memory, step, true, sums.left[i], sums.right[i]);
      ++i;
      continue;
    }
    if (voice.ramping()) run = std::min<size_t>(run, phase == 0 ? 0 : periodMask + 1 - phase);
    if (moving && run > 0) run = PlainSteps(voice, step, run);
    if (run > 0) {
      int32_t delta = 0;
      if (moving) {
        delta = (voice.control & kCtlBackwards) != 0 ? -static_cast<int32_t>(step)
                                                     : static_cast<int32_t>(step);
      }
      Stretch(versions, voice, memory, delta, MixSums{sums.left + i, sums.right + i}, run);
      voice.position += static_cast<uint32_t>(delta) * static_cast<uint32_t>(run);
      i += run;
      continue;
    }
    OneFrame(voice, memory, step, phase == 0, sums.left[i], sums.right[i]);
    ++i;
  }
}

}  // namespace trombulato
