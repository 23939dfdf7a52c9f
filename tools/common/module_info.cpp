/*
 * Decodes a module's header and single pattern cells straight from the file's bytes. The signature
 * decides the layout first, and the layout then fixes the header size, the number of sample
 * records, the unit of the loop fields and the place of the order table. ReadPatternCell relies on
 * a summary made from the same bytes, since its offsets come from that summary's layout, channel
 * count and pattern count.
 */
#include "tools/common/module_info.h"

#include <cstring>

namespace trombulato::tools {
namespace {

constexpr size_t kSignatureOffset = 1080;
constexpr size_t kFirstRecord = 20;
constexpr size_t kRecordBytes = 30;

uint16_t BigEndian16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

std::string Text(const uint8_t* at, size_t size) {
  size_t n = 0;
  while (n < size && at[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(at), n);
}

}  // namespace

// Zero also covers a buffer that ends before offset 1084, so callers treat short files and unknown
// signatures alike.
int PlayerSignatureChannels(std::span<const uint8_t> bytes) {
  struct Known {
    const char* signature;
    int channels;
  };
  static constexpr Known kKnown[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}};
  if (bytes.size() < kSignatureOffset + 4) return 0;
  for (const Known& k : kKnown) {
    if (std::memcmp(bytes.data() + kSignatureOffset, k.signature, 4) == 0) return k.channels;
  }
  return 0;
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

// The indices are checked against the summary and the offset against the buffer, because a
// truncated file can declare patterns it does not hold.
PatternCell ReadPatternCell(std::span<const uint8_t> bytes, const ModuleSummary& m, int pattern,
                            int row, int channel) {
  if (pattern < 0 || pattern >= m.patterns || row < 0 || row > 63 || channel < 0 || channel >= m.channels) return {};
  // Rows follow one another with their channels side by side, four bytes a cell. With 4 channels,
  // pattern 1, row 2, channel 3 lies at 1084 + 1024 + (8 + 3) * 4 = 2152.
  const size_t at = m.headerBytes() + size_t(pattern) * 256 * size_t(m.channels) +
                    (size_t(row) * size_t(m.channels) + size_t(channel)) * 4;
  if (at + 4 > bytes.size()) return {};
  const uint8_t* cell = bytes.data() + at;
  PatternCell c;
  // The sample number is split over two bytes: 11 AC 2C 40 (hex) gives sample 0x12, period 0x1AC =
  // 428, command 0xC and parameter 0x40.
  c.sample = (cell[0] & 0xF0) | (cell[2] >> 4);
  c.period = static_cast<uint16_t>((cell[0] & 0x0F) << 8 | cell[1]);
  c.command = cell[2] & 0x0F;
  c.parameter = cell[3];
  return c;
}

bool ReadModuleSummary(std::span<const uint8_t> bytes, ModuleSummary* summary) {
  ModuleSummary m;
  m.channels = PlayerSignatureChannels(bytes);
  m.thirtyOneSamples = m.channels != 0;
  if (!m.thirtyOneSamples) m.channels = 4;
  // This one check covers all the fixed offsets below, as each lies inside the header of its
  // layout.
  if (bytes.size() < m.headerBytes()) return false;
  const uint8_t* file = bytes.data();
  if (m.thirtyOneSamples) m.signature.assign(reinterpret_cast<const char*>(file + 1080), 4);
  m.title = Text(file, 20);
  const int count = m.thirtyOneSamples ? 31 : 15;
  for (int i = 0; i < count; ++i) {
    const uint8_t* record = file + kFirstRecord + kRecordBytes * i;
    SampleSummary s;
    s.number = i + 1;
    s.name = Text(record, 22);
    s.length = 2u * BigEndian16(record + 22);
    // The low four bits are a signed number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    s.finetune = (record[24] & 0x0F) < 8 ? (record[24] & 0x0F) : (record[24] & 0x0F) - 16;
    s.volume = record[25];
    const uint32_t unit = m.thirtyOneSamples ? 2 : 1;
    s.loopStart = unit * BigEndian16(record + 26);
    s.loopLength = unit * BigEndian16(record + 28);
    m.samples.push_back(std::move(s));
  }
  const size_t song = m.thirtyOneSamples ? 950 : 470;
  m.songLength = file[song];
  m.restartPos = file[song + 1];
  std::memcpy(m.orders, file + song + 2, sizeof m.orders);
  // Entries past the song length count too. The sum is made in int, so an order of 255 gives 256
  // patterns instead of wrapping to 0.
  for (uint8_t order : m.orders) {
    if (order + 1 > m.patterns) m.patterns = order + 1;
  }
  *summary = std::move(m);
  return true;
}

}  // namespace trombulato::tools
