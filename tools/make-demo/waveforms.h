#pragma once
// The demo's instruments, generated: looped tones of a few cycles and one-shot drums. A tone's
// cycle length fixes its pitch: 32 bytes a cycle sound as C-4 at the tracker's C-2 (period 428),
// 64 bytes an octave lower.

#include <cstdint>
#include <vector>

namespace trombulato::demo {

// A square wave with rounded edges; duty in percent.
std::vector<int8_t> SoftSquare(int cycleBytes, int cycles, int dutyPercent);
// A band-limited saw: the first few harmonics, with a touch of detuned chorus across the cycles.
std::vector<int8_t> WarmSaw(int cycleBytes, int cycles);
// A sine with its octave and fifth above, for chords.
std::vector<int8_t> Organ(int cycleBytes, int cycles);
// A sine falling in pitch from startHz to endHz with a fast decay: a bass drum.
std::vector<int8_t> Kick(int bytes, double startHz, double endHz);
// Noise over a short tone, decaying: a snare drum.
std::vector<int8_t> Snare(int bytes);
// Bright noise with a very fast decay: a closed hi-hat.
std::vector<int8_t> HiHat(int bytes);

// The tracker's playback rate of a sample at period 428.
constexpr double kBaseRateHz = 8287.0;

}  // namespace trombulato::demo
