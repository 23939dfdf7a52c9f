/*
 * Builds a one-pattern module from a whole one, front to back: header, pattern, then sample data.
 * The signature picks the layout, which fixes every later offset. One pass over the sample records
 * sums their sizes to find a common scale; a second rewrites each record in the copied header and
 * appends the shortened data. Offsets for reading always come from the untouched input.
 */
#include "fuzz/first_pattern.h"

#include <algorithm>
#include <cstring>

namespace trombulato {
namespace {

constexpr size_t kFirstRecord = 20;
constexpr size_t kRecordBytes = 30;
constexpr uint32_t kLongestSample = 65534;  // what the loader keeps of a longer one

// High byte first: 0x01 0x2C reads as 300. The caller must keep at + 1 inside the buffer.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  b[at] = static_cast<uint8_t>(value >> 8);
  b[at + 1] = static_cast<uint8_t>(value);
}

}  // namespace

std::vector<uint8_t> CutToFirstPattern(const std::vector<uint8_t>& module, uint32_t sampleBytes) {
  static const struct {
    char text[5];
    size_t channels;
  } kSignatures[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}};
  size_t channels = 0;
  if (module.size() >= 1084) {
    for (const auto& s : kSignatures) {
      if (std::memcmp(module.data() + 1080, s.text, 4) == 0) channels = s.channels;
    }
  }
  // No signature matched, so zero channels selects the 15-sample layout with four channels.
  const bool thirtyOne = channels != 0;
  if (!thirtyOne) channels = 4;
  const size_t header = thirtyOne ? 1084 : 600;
  const size_t song = thirtyOne ? 950 : 470;
  const int samples = thirtyOne ? 31 : 15;
  if (module.size() < header) return {};

  const uint8_t* orders = module.data() + song + 2;
  // All 128 entries count, whatever the song length says, because the sample data starts after the
  // highest pattern named anywhere.
  const size_t patterns = *std::max_element(orders, orders + 128) + 1u;
  const size_t patternBytes = 256 * channels;

  std::vector<uint8_t> out(module.begin(), module.begin() + long(header));
  out[song] = 1;  // one order: the first pattern
  // A leftover higher order would make a reader expect more patterns and look for the samples too
  // far on.
  std::fill(out.begin() + long(song + 2), out.begin() + long(song + 2 + 128), uint8_t{0});
  // Zero-filled, so a file that ends early still yields a full pattern.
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
    const uint32_t words = Get16(module, kFirstRecord + kRecordBytes * i + 22);
    if (words >= 3) total += std::min(2 * words, kLongestSample);
  }
  // With 8192 bytes declared and 2048 allowed, the scale is 0.25: 1000 words become 250.
  const double scale = total > sampleBytes ? double(sampleBytes) / total : 1.0;
  size_t data = header + patterns * patternBytes;
  for (int i = 0; i < samples; ++i) {
    const size_t record = kFirstRecord + kRecordBytes * i;
    const uint32_t words = Get16(module, record + 22);
    if (words < 3) continue;
    const uint32_t kept = std::max<uint32_t>(3, uint32_t(words * scale));
    Put16(out, record + 22, kept);
    // A loop of one unit or less is the layout's mark for no loop; a real loop keeps its place.
    const uint32_t loopLength = Get16(module, record + 28);
    if (loopLength > 1) {
      Put16(out, record + 26, uint32_t(Get16(module, record + 26) * scale));
      Put16(out, record + 28, std::max<uint32_t>(2, uint32_t(loopLength * scale)));
    }
    std::vector<uint8_t> bytes(2 * kept, 0);
    if (data < module.size()) {
      std::copy_n(module.begin() + long(data), std::min(bytes.size(), module.size() - data),
                  bytes.begin());
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    // Steps by the original length, not the kept one, to reach the next sample in the input.
    data += 2 * words;
  }
  return out;
}

}  // namespace trombulato
