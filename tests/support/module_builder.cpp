/*
 * Collects the parts of a tracker module through chained setters and lays them out as file bytes
 * when Build is called. Setters only store what they are given, so stored fields may disagree with
 * the data written. The pattern count comes from the order bytes unless overridden, and it decides
 * both how many patterns are written and where sample data starts. Pokes and the final cut work on
 * the finished bytes, after everything else is in place.
 */
#include "tests/support/module_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "loader/module_layout.h"

namespace trombulato {

ModuleBuilder::ModuleBuilder(std::string_view signature)
    : thirtyOne_(true),
      signature_(signature),
      channels_(ChannelsOf(signature)),
      records_(31),
      data_(31) {
  if (signature_.size() != 4) throw std::invalid_argument("a signature has four bytes");
}

// Four spaces satisfy the constructor's length check; the signature is then cleared, and the
// channel count is set outright instead of following from it.
ModuleBuilder ModuleBuilder::FifteenSample() {
  ModuleBuilder b("    ");
  b.thirtyOne_ = false;
  b.signature_.clear();
  b.channels_ = 4;
  b.records_.resize(15);
  b.data_.resize(15);
  return b;
}

// The length is checked first because FindSignature receives a bare pointer and cannot tell how
// many bytes are behind it.
int ModuleBuilder::ChannelsOf(std::string_view signature) {
  if (signature.size() != kSignatureBytes) return 4;
  const ModuleSignature* s =
      FindSignature(signatureTable, reinterpret_cast<const uint8_t*>(signature.data()));
  return s != nullptr ? s->channels : 4;
}

// The whole order table counts, including entries past the song length: orders 0, 2, 1 give 3
// patterns, and a later Order(100, 7) makes it 8.
int ModuleBuilder::patternCount() const {
  if (patternCountOverride_ >= 0) return patternCountOverride_;
  return *std::max_element(std::begin(orders_), std::end(orders_)) + 1;
}

// Adds up the bytes actually stored, not the length fields. With "M.K.", one pattern and 32 bytes
// in sample 1, sample 2 starts at 1084 + 1024 + 32 = 2140. Orders, channels or earlier data
// changed afterwards move the offset, so ask once those are set.
size_t ModuleBuilder::SampleDataOffset(int number) const {
  size_t at = headerSize() + patternBytes();
  for (int i = 0; i < number - 1; ++i) at += data_.at(i).size();
  return at;
}

ModuleBuilder& ModuleBuilder::Title(std::string_view title) {
  title_ = title.substr(0, 20);
  return *this;
}

ModuleBuilder& ModuleBuilder::SongLength(uint8_t length) {
  songLength_ = length;
  return *this;
}

ModuleBuilder& ModuleBuilder::Restart(uint8_t position) {
  restart_ = position;
  return *this;
}

// Entries beyond the list keep their earlier values and still count towards patternCount. An empty
// list gives song length 0.
ModuleBuilder& ModuleBuilder::Orders(std::initializer_list<uint8_t> patterns) {
  if (patterns.size() > 128) throw std::invalid_argument("at most 128 orders");
  std::copy(patterns.begin(), patterns.end(), orders_);
  songLength_ = static_cast<uint8_t>(patterns.size());
  return *this;
}

// Leaves the song length alone; position must be 0 to 127.
ModuleBuilder& ModuleBuilder::Order(int position, uint8_t pattern) {
  orders_[position] = pattern;
  return *this;
}

// Cells already set were placed for the old row width, so they are dropped. Call this before
// SetCell.
ModuleBuilder& ModuleBuilder::Channels(int channels) {
  channels_ = channels;
  patterns_.clear();
  return *this;
}

// Zero writes no patterns at all; a negative count goes back to deriving it from the orders.
ModuleBuilder& ModuleBuilder::SetPatternCount(int count) {
  patternCountOverride_ = count;
  return *this;
}

ModuleBuilder& ModuleBuilder::Record(int number, const SampleRecord& record) {
  records_.at(number - 1) = record;
  return *this;
}

ModuleBuilder& ModuleBuilder::Data(int number, std::vector<uint8_t> bytes) {
  data_.at(number - 1) = std::move(bytes);
  return *this;
}

// The size is read before the data is moved away. 33 bytes store a length of 16 words, and 131072
// bytes wrap the 16-bit field to 0. The record's name is kept.
ModuleBuilder& ModuleBuilder::Sample(int number, std::vector<uint8_t> data, uint8_t volume,
                                     uint16_t loopStart, uint16_t loopLength, uint8_t finetune) {
  SampleRecord& r = records_.at(number - 1);
  r.lengthWords = static_cast<uint16_t>(data.size() / 2);
  r.volume = volume;
  r.loopStart = loopStart;
  r.loopLength = loopLength;
  r.finetune = finetune;
  data_.at(number - 1) = std::move(data);
  return *this;
}

void ModuleBuilder::EncodeCell(uint8_t* at, uint8_t sampleNumber, uint16_t period, uint8_t command,
                               uint8_t parameter) {
  // Qualified, since the plain name would find this member again.
  trombulato::EncodeCell({sampleNumber, period, command, parameter}, at);
}

ModuleBuilder& ModuleBuilder::SetCell(int pattern, int row, int channel, uint8_t sampleNumber,
                                      uint16_t period, uint8_t command, uint8_t parameter) {
  if (pattern < 0 || row < 0 || row >= kRows || channel < 0 || channel >= channels_) {
    throw std::out_of_range("cell outside the pattern");
  }
  // Patterns skipped over stay empty and come out as zeros in Build. A pattern at or above
  // patternCount() is held here but not written.
  if (size_t(pattern) >= patterns_.size()) patterns_.resize(pattern + 1);
  std::vector<uint8_t>& p = patterns_[pattern];
  // Zero-fills on the first cell and changes nothing on later ones: 64 rows of 4 channels at 4
  // bytes make 1024.
  p.resize(PatternBytes(uint32_t(channels_)));
  EncodeCell(&p[CellOffset(0, uint32_t(row), uint32_t(channel), uint32_t(channels_))], sampleNumber,
             period, command, parameter);
  return *this;
}

ModuleBuilder& ModuleBuilder::Tail(std::vector<uint8_t> bytes) {
  tail_ = std::move(bytes);
  return *this;
}

ModuleBuilder& ModuleBuilder::Poke(size_t offset, std::vector<uint8_t> bytes) {
  patches_.push_back({offset, std::move(bytes)});
  return *this;
}

ModuleBuilder& ModuleBuilder::PokeBigEndian16(size_t offset, uint16_t value) {
  return Poke(offset, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

ModuleBuilder& ModuleBuilder::TruncateTo(size_t size) {
  truncateTo_ = size;
  return *this;
}

std::vector<uint8_t> ModuleBuilder::Build() const {
  std::vector<uint8_t> out(headerSize(), 0);
  std::memcpy(out.data(), title_.data(), title_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    const SampleRecord& r = records_[i];
    uint8_t* at = &out[SampleRecordOffset(int(i))];
    // Longer names are cut so they cannot run into the fields behind them; shorter ones keep the
    // zero padding.
    std::memcpy(at, r.name.data(), std::min<size_t>(r.name.size(), kSampleNameBytes));
    WriteSampleRecord(at, {r.lengthWords, r.finetune, r.volume, r.loopStart, r.loopLength});
  }
  out[SongLengthOffset(thirtyOne_)] = songLength_;
  out[RestartOffset(thirtyOne_)] = restart_;
  std::memcpy(&out[OrderTableOffset(thirtyOne_)], orders_, kOrderTableBytes);
  if (thirtyOne_) std::memcpy(&out[kSignatureOffset], signature_.data(), kSignatureBytes);

  const size_t patternSize = PatternBytes(uint32_t(channels_));
  for (int n = 0; n < patternCount(); ++n) {
    if (size_t(n) < patterns_.size() && !patterns_[n].empty()) {
      out.insert(out.end(), patterns_[n].begin(), patterns_[n].end());
    } else {
      out.resize(out.size() + patternSize, 0);
    }
  }
  for (const auto& d : data_) out.insert(out.end(), d.begin(), d.end());
  out.insert(out.end(), tail_.begin(), tail_.end());

  for (const Patch& p : patches_) {
    // Growing first lets a poke land beyond the end. A later patch overwrites an earlier one where
    // they overlap.
    if (out.size() < p.offset + p.bytes.size()) out.resize(p.offset + p.bytes.size(), 0);
    std::copy(p.bytes.begin(), p.bytes.end(), out.begin() + p.offset);
  }
  // Only shortens: a size above the file's leaves it as it is, and the default SIZE_MAX means no
  // cut.
  if (out.size() > truncateTo_) out.resize(truncateTo_);
  return out;
}

}  // namespace trombulato
