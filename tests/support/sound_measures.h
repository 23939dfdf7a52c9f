#pragma once
// Measures of recorded and rendered sound for the tests that hold one against the other: 16-bit
// stereo read from a WAV file or a raw stream, the level per window, the start of the sound, the
// alignment of two envelopes, and a tone's frequency.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace trombulato::testing {

// Mono samples in -1..1 at `rate` frames a second.
struct Sound {
  unsigned rate = 48000;
  std::vector<float> samples;
  double seconds() const { return rate ? double(samples.size()) / rate : 0; }
};

// A WAV file of 16-bit PCM (one or two channels), or raw 16-bit little-endian stereo; the
// channels are averaged. Empty when the file cannot be read.
Sound ReadWav(const std::filesystem::path& path);
Sound ReadRawStereo(const std::filesystem::path& path, unsigned rate);

// The RMS of each window of `windowSeconds`, in -1..1 units, from `from` seconds on.
std::vector<double> Envelope(const Sound& sound, double windowSeconds, double from = 0,
                             double seconds = -1);
// The level in dBFS (RMS of a full-scale sine: -3 dBFS); -200 for silence.
double Dbfs(double rms);
// Seconds from the start to the first window of 20 ms whose level reaches `dbfs`; -1 if none.
double FirstSound(const Sound& sound, double dbfs);
// Pearson's correlation of a and b over their common length.
double Correlation(const std::vector<double>& a, const std::vector<double>& b);
// The shift (in windows, 0..maxLag) of `later` against `earlier` that correlates the two best:
// later[i + lag] follows earlier[i].
int BestLag(const std::vector<double>& earlier, const std::vector<double>& later, int maxLag);
// The frequency of a steady tone between `from` and `to` seconds, by its rising zero crossings
// (interpolated between samples); 0 when there are fewer than two.
double ToneFrequency(const Sound& sound, double from, double to);

}  // namespace trombulato::testing
