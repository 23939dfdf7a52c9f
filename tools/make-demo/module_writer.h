#pragma once
// Writes a tracker module in the 31-sample layout: header, sample records, order table,
// signature, patterns and sample bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "loader/module_layout.h"

namespace trombulato::demo {

constexpr int kMaxSamples = kSamples31;

struct ModuleSample {
  std::string name;          // up to 22 characters
  std::vector<int8_t> data;  // an even number of bytes, at most 65534
  uint8_t volume = 64;       // 0..64
  uint8_t finetune = 0;      // 0..15 (8..15 are -8..-1)
  uint16_t loopStart = 0;    // bytes, even
  uint16_t loopLength = 0;   // bytes, even; 0 or 2: no loop
};

// sample 0: none, 1..31; period 0: no note.
using Cell = PatternCell;

struct ModulePattern {
  explicit ModulePattern(int channels) : channels(channels), cells(kRowsPerPattern * channels) {}
  Cell& at(int row, int channel) { return cells[row * channels + channel]; }
  int channels;
  std::vector<Cell> cells;
};

struct Module {
  std::string title;  // up to 20 characters
  int channels = 4;   // 4, 6 or 8
  std::vector<ModuleSample> samples;
  std::vector<uint8_t> orders;  // pattern numbers, 1..128 of them
  uint8_t restart = 0;
  std::vector<ModulePattern> patterns;
};

// The file's bytes. A module breaking the limits above gives an empty result.
std::vector<uint8_t> WriteModule(const Module& module);

}  // namespace trombulato::demo
