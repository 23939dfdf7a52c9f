#pragma once
// One GF1 voice: its registers as the chip keeps them, and the frame loop that plays it.

#include <cstddef>
#include <cstdint>

namespace trombulato {

struct Gf1Stages;

constexpr uint32_t kCardAddressMask = (1u << 20) - 1;  // card memory wraps at 1 MB
constexpr unsigned kFractionBits = 9;                  // positions are 20.9 fixed point
constexpr uint32_t kPositionMask = (1u << (20 + kFractionBits)) - 1;
constexpr unsigned kVolumeSteps = 4096;  // the 12-bit volume
constexpr int kGainShift = 24;           // gains are held with 24 fraction bits

// Voice control (register 0x00) and ramp control (0x0D) share their layout.
constexpr uint8_t kCtlStopped = 0x01;  // set by the chip at an end
constexpr uint8_t kCtlStop = 0x02;
constexpr uint8_t kCtlRollover = 0x04;  // ramp control only: the position runs on past its end
constexpr uint8_t kCtlLoop = 0x08;
constexpr uint8_t kCtlBidirectional = 0x10;
constexpr uint8_t kCtlBackwards = 0x40;

struct Gf1Voice {
  // Power-on: voice and ramp stopped, everything else 0 (the model leaves it open; silent).
  uint8_t control = kCtlStopped | kCtlStop;
  uint16_t frequency = 0;  // FC: the position moves FC >> 1 fraction units a frame
  uint32_t loopStart = 0;  // 20.9 positions
  uint32_t loopEnd = 0;
  uint32_t position = 0;
  uint8_t rampRate = 0;   // bits 5..0 step, bits 7..6 how often
  uint8_t rampStart = 0;  // upper 8 bits of the 12-bit bounds
  uint8_t rampEnd = 0;
  uint16_t volume = 0;  // 12 bits
  uint8_t pan = 0;      // 0 left .. 15 right
  uint8_t rampControl = kCtlStopped | kCtlStop;

  bool running() const { return (control & (kCtlStopped | kCtlStop)) == 0; }
  bool ramping() const { return (rampControl & (kCtlStopped | kCtlStop)) == 0; }
  // Neither moving nor ramping: the voice gives the same output every frame.
  bool still() const { return !running() && !ramping(); }
};

// gain(V) = (256 + (V & 0xFF)) / 512 * 2^((V >> 8) - 15) = ((256 + m) << e) / 2^24. Applied to a
// sample as (s * (256 + m)) >> (24 - e), which is exact in 32 bits: |s| <= 2^15 and 256 + m < 2^9.
struct Gain {
  int32_t mantissa;  // 256 + m, or 0 for silence
  int32_t shift;     // 24 - e
  int32_t Apply(int32_t sample) const { return (sample * mantissa) >> shift; }
};

// Left and right gains of a voice at volume `volume` and pan `pan`.
struct StereoGain {
  Gain left;
  Gain right;
};
StereoGain PanGain(unsigned volume, unsigned pan);

// The interpolated 16-bit sample at the voice's position.
int32_t VoiceSample(const Gf1Voice& voice, const int8_t* memory);

// Interleaving of the voices' sums: one row per channel, so stretches of frames run in vectors.
struct MixSums {
  int32_t* left;
  int32_t* right;
};

// Runs the voice for `frames` frames from absolute frame `firstFrame`, adding its output to the
// sums, with the given versions of the voice loops. `index` is the voice's number (it phases the
// ramp updates). `memory` holds the card's bytes plus one more after the last, a copy of byte 0,
// so that a sample read never needs to wrap.
void RenderVoice(const Gf1Stages& versions, Gf1Voice& voice, unsigned index, uint64_t firstFrame,
                 const int8_t* memory, MixSums sums, size_t frames);

}  // namespace trombulato
