/*
 * Builds a small module out of a large one in a single pass, copying the header first, then one
 * pattern, then the shortened samples. Offsets into the input follow the original lengths while
 * the output grows by the reduced ones, so the header fields are rewritten to match what is
 * appended.
 */
#include "fuzz/first_pattern.h"

#include <algorithm>

#include "loader/module_layout.h"

namespace trombulato {
namespace {

constexpr uint32_t kLongestSample = 65534;  // what the loader keeps of a longer one

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return ReadBigEndian16(b.data() + at);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  WriteBigEndian16(b.data() + at, static_cast<uint16_t>(value));
}

}  // namespace

std::vector<uint8_t> CutToFirstPattern(const std::vector<uint8_t>& module, uint32_t sampleBytes) {
  // The size test comes first because the signature is read from inside the longer header; a
  // shorter file is taken as the 15-sample layout with 4 channels.
  const ModuleSignature* signature =
      module.size() >= kHeaderBytes31
          ? FindSignature(signatureTable, module.data() + kSignatureOffset)
          : nullptr;
  const bool thirtyOne = signature != nullptr;
  const size_t channels = thirtyOne ? signature->channels : 4;
  const size_t header = HeaderBytes(thirtyOne);
  const size_t song = SongLengthOffset(thirtyOne);
  const int samples = SamplesInLayout(thirtyOne);
  if (module.size() < header) return {};

  const uint8_t* orders = module.data() + OrderTableOffset(thirtyOne);
  // The whole order table counts, not just the song's length: a highest entry of 5 means 6 stored
  // patterns before the sample data.
  const size_t patterns = *std::max_element(orders, orders + kOrderTableBytes) + 1u;
  const size_t patternBytes = PatternBytes(uint32_t(channels));

  std::vector<uint8_t> out(module.begin(), module.begin() + long(header));
  out[song] = 1;  // one order: the first pattern
  // With every entry 0, the same highest-entry count gives one pattern for the output.
  std::fill_n(out.begin() + OrderTableOffset(thirtyOne), kOrderTableBytes, uint8_t{0});
  std::vector<uint8_t> pattern(patternBytes, 0);
  const size_t first = header + orders[0] * patternBytes;
  if (first < module.size()) {
    std::copy_n(module.begin() + long(first), std::min(patternBytes, module.size() - first),
                pattern.begin());
  }
  out.insert(out.end(), pattern.begin(), pattern.end());

  // The samples' data follows the patterns; the loader reads none for a length below three words.
  uint32_t total = 0;
  for (int i = 0; i < samples; ++i) {
    const uint32_t words = Get16(module, SampleRecordOffset(i) + kRecordLength);
    if (words >= 3) total += std::min(2 * words, kLongestSample);
  }
  const double scale = total > sampleBytes ? double(sampleBytes) / total : 1.0;
  size_t data = header + patterns * patternBytes;
  for (int i = 0; i < samples; ++i) {
    const size_t record = SampleRecordOffset(i);
    const uint32_t words = Get16(module, record + kRecordLength);
    // Such a record keeps its length, and neither the input offset nor the output moves for it.
    if (words < 3) continue;
    const uint32_t kept = std::max<uint32_t>(3, uint32_t(words * scale));
    Put16(out, record + kRecordLength, kept);
    // A loop of one unit or less is the layout's mark for no loop; a real loop keeps its place.
    const uint32_t loopLength = Get16(module, record + kRecordLoopLength);
    if (loopLength > 1) {
      Put16(out, record + kRecordLoopStart,
            uint32_t(Get16(module, record + kRecordLoopStart) * scale));
      // At a scale of 0.25 a loop of 4 words would become 1, the mark for no loop, so 2 is the
      // least.
      Put16(out, record + kRecordLoopLength, std::max<uint32_t>(2, uint32_t(loopLength * scale)));
    }
    std::vector<uint8_t> bytes(2 * kept, 0);
    if (data < module.size()) {
      std::copy_n(module.begin() + long(data), std::min(bytes.size(), module.size() - data),
                  bytes.begin());
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    // Steps over the full original sample, not the kept part, to reach the next one.
    data += 2 * words;
  }
  return out;
}

}  // namespace trombulato
