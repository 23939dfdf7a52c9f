#pragma once
// Builds tracker module files in memory for tests: the 31-sample layout with any four signature
// bytes, or the 15-sample layout without one. Every field is written as stored in the file, so a
// test can also build files that break the layout's rules (a length field that disagrees with the
// data, loop fields beyond the sample, bytes poked into the result, a truncated file).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "loader/module_layout.h"

namespace trombulato {

// One sample record, fields as stored (big-endian 16-bit fields are swapped on writing).
struct SampleRecord {
  std::string name;          // up to 22 bytes
  uint16_t lengthWords = 0;  // the length field, in words
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t loopStart = 0;   // words in the 31-sample layout, bytes in the 15-sample layout
  uint16_t loopLength = 0;  // the same unit as loopStart
};

class ModuleBuilder {
 public:
  static constexpr size_t kHeader31 = kHeaderBytes31;
  static constexpr size_t kHeader15 = kHeaderBytes15;
  static constexpr int kRows = kRowsPerPattern;

  // The 31-sample layout with these four signature bytes; the channel count follows the
  // signature ("6CHN" 6, "8CHN" and "OCTA" 8, anything else 4).
  explicit ModuleBuilder(std::string_view signature = "M.K.");
  // The 15-sample layout: no signature, 4 channels.
  static ModuleBuilder FifteenSample();

  static int ChannelsOf(std::string_view signature);

  int channels() const { return channels_; }
  int sampleCount() const { return thirtyOne_ ? 31 : 15; }
  size_t headerSize() const { return HeaderBytes(thirtyOne_); }
  // Patterns written: SetPatternCount's value, else one more than the highest order byte (256
  // when that byte is 255).
  int patternCount() const;
  size_t patternBytes() const { return size_t(patternCount()) * PatternBytes(uint32_t(channels_)); }
  // File offset of the first byte of sample `number`'s data (1-based), in the built file.
  size_t SampleDataOffset(int number) const;

  ModuleBuilder& Title(std::string_view title);
  ModuleBuilder& SongLength(uint8_t length);
  ModuleBuilder& Restart(uint8_t position);
  // Order bytes from position 0 on; the song length becomes their count.
  ModuleBuilder& Orders(std::initializer_list<uint8_t> patterns);
  ModuleBuilder& Order(int position, uint8_t pattern);
  // Overrides the channel count the pattern data is laid out for (the signature stays).
  ModuleBuilder& Channels(int channels);
  ModuleBuilder& SetPatternCount(int count);

  // Sample `number` (1-based): the record as stored, and the bytes written for it in the sample
  // data. The two are independent: data shorter or longer than the length field builds a file
  // that is read out of step.
  ModuleBuilder& Record(int number, const SampleRecord& record);
  ModuleBuilder& Data(int number, std::vector<uint8_t> bytes);
  // Both at once: the length field is data.size() / 2 (data of an odd size keeps its last byte in
  // the file only).
  ModuleBuilder& Sample(int number, std::vector<uint8_t> data, uint8_t volume = 64,
                        uint16_t loopStart = 0, uint16_t loopLength = 0, uint8_t finetune = 0);
  SampleRecord& RecordAt(int number) { return records_.at(number - 1); }

  // One 4-byte cell: sample number 0..255 (the upper nibble of the field is its high four bits),
  // period 0..4095, command 0..15, parameter.
  ModuleBuilder& SetCell(int pattern, int row, int channel, uint8_t sampleNumber, uint16_t period,
                         uint8_t command = 0, uint8_t parameter = 0);
  static void EncodeCell(uint8_t* at, uint8_t sampleNumber, uint16_t period, uint8_t command,
                         uint8_t parameter);

  // Bytes after the last sample's data.
  ModuleBuilder& Tail(std::vector<uint8_t> bytes);

  // Damage applied to the built file, in the order given: bytes overwritten at an offset (the
  // file grows with zeros when needed), then a cut to a size.
  ModuleBuilder& Poke(size_t offset, std::vector<uint8_t> bytes);
  ModuleBuilder& PokeBigEndian16(size_t offset, uint16_t value);
  ModuleBuilder& TruncateTo(size_t size);

  std::vector<uint8_t> Build() const;

 private:
  struct Patch {
    size_t offset;
    std::vector<uint8_t> bytes;
  };

  bool thirtyOne_;
  std::string signature_;
  int channels_;
  std::string title_;
  uint8_t songLength_ = 1;
  uint8_t restart_ = 0;
  uint8_t orders_[128] = {};
  int patternCountOverride_ = -1;
  std::vector<SampleRecord> records_;
  std::vector<std::vector<uint8_t>> data_;
  std::vector<std::vector<uint8_t>> patterns_;  // grown on demand, channels_ * 256 bytes each
  std::vector<uint8_t> tail_;
  std::vector<Patch> patches_;
  size_t truncateTo_ = SIZE_MAX;
};

}  // namespace trombulato
