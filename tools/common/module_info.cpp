/*
 * Decodes a module's header into a ModuleSummary and picks single pattern cells out of the same
 * bytes. The signature lookup comes first, because the sample count, the loop unit and the offsets
 * after the sample records all follow from the layout it finds. ReadPatternCell computes its
 * offsets from a summary, so it needs the one read from the very bytes it is given.
 */
#include "tools/common/module_info.h"

#include <cstring>

#include "loader/module_layout.h"

namespace trombulato::tools {
namespace {

std::string Text(const uint8_t* at, size_t size) {
  size_t n = 0;
  while (n < size && at[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(at), n);
}

}  // namespace

int PlayerSignatureChannels(std::span<const uint8_t> bytes) {
  if (bytes.size() < size_t{kSignatureOffset} + kSignatureBytes) return 0;
  const ModuleSignature* s = FindSignature(signatureTable, bytes.data() + kSignatureOffset);
  return s != nullptr ? s->channels : 0;
}

std::string ModuleSummary::FormatName() const {
  return thirtyOneSamples ? signature : "15 samples";
}

size_t ModuleSummary::sampleBytes() const {
  size_t total = 0;
  // A sample of 0, 1 or 2 words has no bytes in the file.
  for (const SampleSummary& s : samples) total += s.length >= 6 ? s.length : 0;
  return total;
}

PatternCell ReadPatternCell(std::span<const uint8_t> bytes, const ModuleSummary& m, int pattern,
                            int row, int channel) {
  if (pattern < 0 || pattern >= m.patterns || row < 0 || row >= kRowsPerPattern || channel < 0 ||
      channel >= m.channels) {
    return {};
  }
  const size_t at = m.headerBytes() + CellOffset(uint32_t(pattern), uint32_t(row),
                                                 uint32_t(channel), uint32_t(m.channels));
  // A truncated file can name patterns in its orders that it does not hold, so the cell must fit
  // whole.
  if (at + kCellBytes > bytes.size()) return {};
  return DecodeCell(bytes.data() + at);
}

bool ReadModuleSummary(std::span<const uint8_t> bytes, ModuleSummary* summary) {
  // Filled locally, so the caller's summary stays untouched when the header is too short.
  ModuleSummary m;
  m.channels = PlayerSignatureChannels(bytes);
  m.thirtyOneSamples = m.channels != 0;
  if (!m.thirtyOneSamples) m.channels = 4;
  // Needs the layout set above, and covers the header reads below.
  if (bytes.size() < m.headerBytes()) return false;
  const uint8_t* file = bytes.data();
  if (m.thirtyOneSamples) {
    m.signature.assign(reinterpret_cast<const char*>(file + kSignatureOffset), kSignatureBytes);
  }
  m.title = Text(file, kTitleBytes);
  const int count = SamplesInLayout(m.thirtyOneSamples);
  for (int i = 0; i < count; ++i) {
    const uint8_t* at = file + SampleRecordOffset(i);
    const SampleRecordFields record = ReadSampleRecord(at);
    SampleSummary s;
    s.number = i + 1;
    s.name = Text(at, kSampleNameBytes);
    s.length = 2u * record.lengthWords;
    // The low four bits are two's complement: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    const int finetune = record.finetune & 0x0F;
    s.finetune = finetune < 8 ? finetune : finetune - 16;
    s.volume = record.volume;
    const uint32_t unit = LoopUnitBytes(m.thirtyOneSamples);
    s.loopStart = unit * record.loopStart;
    s.loopLength = unit * record.loopLength;
    m.samples.push_back(std::move(s));
  }
  m.songLength = file[SongLengthOffset(m.thirtyOneSamples)];
  m.restartPos = file[RestartOffset(m.thirtyOneSamples)];
  std::memcpy(m.orders, file + OrderTableOffset(m.thirtyOneSamples), sizeof m.orders);
  // Entries past the song length count too: a highest entry of 5 gives 6 patterns, and all zeros
  // give 1.
  for (uint8_t order : m.orders) {
    if (order + 1 > m.patterns) m.patterns = order + 1;
  }
  *summary = std::move(m);
  return true;
}

}  // namespace trombulato::tools
