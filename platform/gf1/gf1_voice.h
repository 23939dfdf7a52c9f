#pragma once
// One GF1 voice: its registers as the chip keeps them, and the frame loop that plays it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace trombulato {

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
};

// gain(V) = (256 + (V & 0xFF)) / 512 * 2^((V >> 8) - 15), with 24 fraction bits; V = 0 silent.
using GainTable = std::array<uint32_t, kVolumeSteps>;
GainTable MakeGainTable();

// Left and right gains of a voice at volume `volume` and pan `pan`.
struct StereoGain {
  uint32_t left;
  uint32_t right;
};
StereoGain PanGain(const GainTable& gain, unsigned volume, unsigned pan);

// The interpolated 16-bit sample at the voice's position.
int32_t VoiceSample(const Gf1Voice& voice, const int8_t* memory);

// Runs the voice for `frames` frames from absolute frame `firstFrame`, adding its output to the
// interleaved 32-bit sums in `sums`. `index` is the voice's number (it phases the ramp updates).
void RenderVoice(Gf1Voice& voice, unsigned index, uint64_t firstFrame, const int8_t* memory,
                 const GainTable& gain, int32_t* sums, size_t frames);

}  // namespace trombulato
