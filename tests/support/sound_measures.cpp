/*
 * Turns sound files into mono float samples and measures them, so that two sounds can be compared
 * by numbers. Both readers load the whole file and end in the same PCM conversion. Envelope turns
 * samples into window levels: the search for the first sound scans them, and the correlations work
 * on such series. A failed read gives a Sound without samples, which the measures answer with an
 * empty list, -1 or 0.
 */
#include "tests/support/sound_measures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace trombulato::testing {

namespace {

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const uint8_t* p) {
  // The top byte is made unsigned first: promoted to int, 0x80 or more shifted by 24 would reach
  // the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

Sound FromPcm(const uint8_t* data, size_t bytes, unsigned channels, unsigned rate) {
  Sound s;
  s.rate = rate;
  // Whole frames only: 10 bytes of stereo make 2 frames and the last 2 bytes are dropped.
  const size_t frames = bytes / (2 * channels);
  s.samples.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (unsigned c = 0; c < channels; ++c) {
      sum += static_cast<int16_t>(Le16(data + 2 * (f * channels + c)));
    }
    s.samples[f] = static_cast<float>(sum / channels / 32768.0);
  }
  return s;
}

}  // namespace

Sound ReadWav(const std::filesystem::path& path) {
  const std::vector<uint8_t> b = Bytes(path);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return {};
  }
  unsigned channels = 0, rate = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Le32(b.data() + at + 4);
    const uint8_t* body = b.data() + at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
      channels = Le16(body + 2);
      rate = Le32(body + 4);
      bits = Le16(body + 14);
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      // The format has to come before the data: until a fmt chunk is read, bits is 0 and the file
      // is refused.
      if (bits != 16 || channels == 0) return {};
      const size_t bytes = std::min<size_t>(size, b.size() - (at + 8));
      return FromPcm(body, bytes, channels, rate);
    }
    // An odd-sized chunk is followed by a pad byte its size doesn't count: a body of 5 bytes moves
    // on by 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

Sound ReadRawStereo(const std::filesystem::path& path, unsigned rate) {
  const std::vector<uint8_t> b = Bytes(path);
  return FromPcm(b.data(), b.size(), 2, rate);
}

std::vector<double> Envelope(const Sound& sound, double windowSeconds, double from,
                             double seconds) {
  const size_t window = std::max<size_t>(1, size_t(windowSeconds * sound.rate));
  size_t first = size_t(std::max(0.0, from) * sound.rate);
  size_t last = sound.samples.size();
  if (seconds >= 0) last = std::min(last, first + size_t(seconds * sound.rate));
  std::vector<double> levels;
  // A last window that is not full is left out: 2500 samples in windows of 960 give two levels.
  for (size_t at = first; at + window <= last; at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += double(sound.samples[i]) * sound.samples[i];
    levels.push_back(std::sqrt(sum / window));
  }
  return levels;
}

double Dbfs(double rms) {
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

double FirstSound(const Sound& sound, double dbfs) {
  const std::vector<double> levels = Envelope(sound, 0.02);
  for (size_t i = 0; i < levels.size(); ++i) {
    if (Dbfs(levels[i]) >= dbfs) return i * 0.02;
  }
  return -1;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

int BestLag(const std::vector<double>& earlier, const std::vector<double>& later, int maxLag) {
  int best = 0;
  // Below any correlation, so lag 0 is taken first; a later lag must be strictly better, and ties
  // go to the smallest.
  double bestR = -2;
  for (int lag = 0; lag <= maxLag && size_t(lag) < later.size(); ++lag) {
    const std::vector<double> shifted(later.begin() + lag, later.end());
    const double r = Correlation(earlier, shifted);
    if (r > bestR) {
      bestR = r;
      best = lag;
    }
  }
  return best;
}

double ToneFrequency(const Sound& sound, double from, double to) {
  const size_t first = size_t(std::max(0.0, from) * sound.rate);
  const size_t last = std::min(sound.samples.size(), size_t(to * sound.rate));
  double firstCrossing = -1, lastCrossing = -1;
  int crossings = 0;
  for (size_t i = first + 1; i < last; ++i) {
    const float a = sound.samples[i - 1], b = sound.samples[i];
    if (a < 0 && b >= 0) {
      // With a = -0.25 and b = 0.75 the crossing lies a quarter of the way from sample i - 1 to i.
      const double t = (i - 1) + double(-a) / (double(b) - a);
      if (firstCrossing < 0) firstCrossing = t;
      lastCrossing = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // n crossings span n - 1 periods: 11 over 480 samples at 48000 give 10 * 48000 / 480 = 1000 Hz.
  return (crossings - 1) * double(sound.rate) / (lastCrossing - firstCrossing);
}

}  // namespace trombulato::testing
