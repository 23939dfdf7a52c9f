#pragma once
// What a module file says about itself, read from its bytes as the player's loader lays them out:
// title, layout and channels, song length, restart position, orders, patterns and the sample
// records. Works on any bytes: nothing is read past the end of the buffer, and a file too short
// for its header gives no information.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "loader/module_layout.h"

namespace trombulato::tools {

struct SampleSummary {
  int number = 0;           // 1-based
  std::string name;         // up to 22 characters, cut at the first zero byte
  uint32_t length = 0;      // bytes the file declares (twice the length field)
  uint32_t loopStart = 0;   // bytes (the 31-sample layout stores words)
  uint32_t loopLength = 0;  // bytes; 2 or less: no loop
  int volume = 0;           // the volume byte as stored (0..64 in a sound file)
  int finetune = 0;         // -8..7 from the low four bits
};

struct ModuleSummary {
  std::string title;      // up to 20 characters, cut at the first zero byte
  std::string signature;  // the four bytes at 1080 for the 31-sample layout, else empty
  bool thirtyOneSamples = false;
  int channels = 4;
  int songLength = 0;  // the header's byte, as stored
  int restartPos = 0;
  uint8_t orders[kOrderTableBytes] = {};
  int patterns = 0;  // one more than the highest order entry (all 128 of them)
  std::vector<SampleSummary> samples;

  // The order positions a song plays: its song length, at most the table's 128.
  int playedLength() const { return PlayedLength(uint16_t(songLength)); }
  // "M.K." or "15 samples" and the like, for people.
  std::string FormatName() const;
  // File offset where the pattern data begins, and how many bytes it and the samples take.
  size_t headerBytes() const { return HeaderBytes(thirtyOneSamples); }
  size_t patternBytes() const { return size_t(patterns) * PatternBytes(uint32_t(channels)); }
  size_t sampleBytes() const;
};

// The cell of `channel` in `row` of `pattern`; an empty cell for one the file does not have (a
// pattern past its end, a row past 63, a channel past the module's).
PatternCell ReadPatternCell(std::span<const uint8_t> bytes, const ModuleSummary& module,
                            int pattern, int row, int channel);

// The 31-sample layouts the player takes, by the signature at 1080: the channel count, or 0.
int PlayerSignatureChannels(std::span<const uint8_t> bytes);

// False when the bytes are shorter than the layout's header.
bool ReadModuleSummary(std::span<const uint8_t> bytes, ModuleSummary* summary);

}  // namespace trombulato::tools
