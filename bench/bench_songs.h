#pragma once
// Songs of the kinds the fetched modules may lack, built here for the comparisons: 4, 6 or 8
// channels, every channel busy for minutes, long samples played at high notes. The notes,
// effects and waveforms come from a fixed pseudo-random sequence, so a song is the same file
// every time it is built.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/module_builder.h"

namespace trombulato::bench {

struct SongShape {
  const char* file;       // the file name it is written under
  const char* signature;  // "M.K.", "6CHN", "8CHN"
  int samples;            // 1..31
  size_t sampleBytes;     // each, even
  int patterns;           // distinct patterns
  int orders;             // positions in the song (patterns repeat); ~7.7 s each
};

// The kinds: a 4-channel song with more than 500 KB of samples, and songs of 6 and 8 channels.
inline const std::vector<SongShape>& BenchSongShapes() {
  static const std::vector<SongShape> shapes = {
      {"built-4ch-long-samples.mod", "M.K.", 20, 28000, 12, 16},
      {"built-6ch.mod", "6CHN", 16, 17000, 16, 32},
      {"built-8ch.mod", "8CHN", 20, 17000, 16, 24},
  };
  return shapes;
}

// A small fixed generator (the sequence must not depend on the library).
class SongDice {
 public:
  explicit SongDice(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

// A long instrument: a few harmonics that decay to a sustained level, with a little noise, and a
// loop over its second half so a held note keeps sounding.
inline std::vector<uint8_t> LongWaveform(size_t bytes, int number) {
  SongDice dice(static_cast<uint32_t>(1000 + number));
  const double cycle = 24 + 4 * (number % 9);  // bytes per cycle of the fundamental
  const int harmonics = 2 + number % 5;
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    const double t = static_cast<double>(i);
    double s = 0;
    for (int h = 1; h <= harmonics; ++h) s += std::sin(2 * M_PI * h * t / cycle) / h;
    const double envelope = 0.45 + 0.55 * std::exp(-t / (bytes / 6.0));
    const double noise = (dice.Below(21) - 10) / 2.0;
    const long v = std::lround(70 * envelope * s + noise);
    data[i] = static_cast<uint8_t>(static_cast<int8_t>(std::max(-127L, std::min(127L, v))));
  }
  return data;
}

inline std::vector<uint8_t> BuildBenchSong(const SongShape& shape) {
  // Periods of octaves 2 and 3 (the upper half of the tracker's range), finetune 0.
  static const uint16_t kHighPeriods[] = {428, 404, 381, 360, 339, 320, 302, 285,
                                          269, 254, 240, 226, 214, 202, 190, 180,
                                          170, 160, 151, 143, 135, 127, 120, 113};
  constexpr int kPeriodCount = sizeof kHighPeriods / sizeof kHighPeriods[0];
  ModuleBuilder b(shape.signature);
  b.Title(std::string(shape.file).substr(0, 20));
  for (int n = 1; n <= shape.samples; ++n) {
    const auto half = static_cast<uint16_t>(shape.sampleBytes / 4);  // words
    b.Sample(n, LongWaveform(shape.sampleBytes, n), 40 + n % 24, half, half);
  }
  SongDice dice(static_cast<uint32_t>(shape.samples * 131 + shape.patterns));
  for (int pattern = 0; pattern < shape.patterns; ++pattern) {
    for (int ch = 0; ch < b.channels(); ++ch) {
      const int every = 1 + dice.Below(3);  // a note every 1, 2 or 3 rows
      int base = 4 + dice.Below(kPeriodCount - 12);
      for (int row = 0; row < ModuleBuilder::kRows; ++row) {
        uint8_t command = 0;
        uint8_t parameter = 0;
        switch (dice.Below(8)) {
          case 0: command = 0xA, parameter = dice.Below(2) ? 0x02 : 0x20; break;  // volume slide
          case 1: command = 0x4, parameter = 0x34; break;                         // vibrato
          case 2: command = 0x0, parameter = 0x37; break;                         // arpeggio
          case 3: command = 0xC, parameter = static_cast<uint8_t>(24 + dice.Below(40)); break;
          default: break;
        }
        if (row % every != 0) {
          b.SetCell(pattern, row, ch, 0, 0, command, parameter);
          continue;
        }
        if (dice.Below(8) == 0) base = 4 + dice.Below(kPeriodCount - 12);
        const uint16_t period = kHighPeriods[base + dice.Below(12)];
        const auto sample = static_cast<uint8_t>(1 + (ch * 3 + dice.Below(5)) % shape.samples);
        b.SetCell(pattern, row, ch, sample, period, command, parameter);
      }
    }
  }
  for (int position = 0; position < shape.orders; ++position) {
    b.Order(position, static_cast<uint8_t>(position % shape.patterns));
  }
  b.SongLength(static_cast<uint8_t>(shape.orders));
  return b.Build();
}

}  // namespace trombulato::bench
