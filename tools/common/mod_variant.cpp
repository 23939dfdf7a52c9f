/*
 * Recognises files that differ from the player's layout in signature and channel arrangement, and
 * rewrites them into it. The signature gives the file's channel count, and that gives the played
 * one, where 0 means the variant has to be refused before any rewrite. The rewrite mends the
 * header, copies the cells one by one into patterns of the played width, and appends what follows
 * the patterns unchanged.
 */
#include "tools/common/mod_variant.h"

#include <algorithm>
#include <cstring>

#include "loader/module_layout.h"

namespace trombulato::tools {
namespace {

constexpr int kMostChannels = 8;
constexpr int kFlt8Half = 4;  // FLT8: each half of a pattern is a 4-channel pattern of its own

bool IsFlt8(const ModVariant& v) {
  return v.signature == "FLT8";
}

int PlayedChannels(int channels) {
  if (channels <= 4) return 4;
  if (channels <= 6) return 6;
  return channels <= kMostChannels ? 8 : 0;
}

// The player's own signature for that many channels: its table's first with them (M.K., 6CHN,
// 8CHN).
const ModuleSignature& PlayerSignature(int channels) {
  for (const ModuleSignature& s : signatureTable) {
    if (s.channels == channels) return s;
  }
  return signatureTable[0];
}

}  // namespace

std::optional<ModVariant> FindModVariant(std::span<const uint8_t> bytes) {
  if (bytes.size() < size_t{kSignatureOffset} + kSignatureBytes) return std::nullopt;
  const uint8_t* at = bytes.data() + kSignatureOffset;
  if (FindSignature(signatureTable, at) != nullptr) return std::nullopt;
  const ModuleSignature* s = FindSignature(modVariantSignatures, at);
  if (s == nullptr) return std::nullopt;
  ModVariant v;
  v.signature.assign(reinterpret_cast<const char*>(at), kSignatureBytes);
  v.channels = SignatureChannels(*s, at);
  if (v.channels < 1) return std::nullopt;  // "0CHN", "00CH": no channels to play
  v.playedChannels = PlayedChannels(v.channels);
  return v;
}

std::string VariantRefusal(const ModVariant& v) {
  if (v.playedChannels != 0) return "";
  return std::to_string(v.channels) + " channels; this player has " + std::to_string(kMostChannels);
}

std::vector<uint8_t> ToPlayerLayout(std::span<const uint8_t> bytes, const ModVariant& v) {
  const bool flt8 = IsFlt8(v);
  const int out = v.playedChannels;
  std::vector<uint8_t> header(kHeaderBytes31, 0);
  std::memcpy(header.data(), bytes.data(), std::min<size_t>(bytes.size(), kHeaderBytes31));
  uint8_t* orders = header.data() + OrderTableOffset(true);
  // The patterns the file stores, by the same rule as the player's: one more than the highest of
  // all 128 order bytes (in 8 bits); FLT8's name 4-channel patterns in pairs.
  const uint8_t highest = *std::max_element(orders, orders + kOrderTableBytes);
  // For FLT8 a highest order of 5 gives 3 patterns, and the orders 0, 2, 4 become 0, 1, 2.
  // Otherwise a highest order of 255 wraps to 0 patterns, and all that follows the header counts
  // as sample data.
  const int patterns = flt8 ? highest / 2 + 1 : static_cast<uint8_t>(highest + 1);
  if (flt8) {
    for (int i = 0; i < kOrderTableBytes; ++i) orders[i] = static_cast<uint8_t>(orders[i] / 2);
  }
  std::memcpy(header.data() + kSignatureOffset, PlayerSignature(out).text, kSignatureBytes);

  std::vector<uint8_t> result = header;
  const uint32_t inChannels = flt8 ? kFlt8Half : uint32_t(v.channels);
  const size_t inPatternData = size_t(patterns) * (flt8 ? 2 : 1) * PatternBytes(inChannels);
  // Zero-filled, so added channels and cells the file lacks stay empty. A 2-channel pattern grows
  // here from 512 bytes to 1,024.
  result.resize(header.size() + size_t(patterns) * PatternBytes(uint32_t(out)), 0);
  const auto cellFrom = [&](int pattern, int row, int channel) -> const uint8_t* {
    const size_t at = kHeaderBytes31 +
                      CellOffset(uint32_t(pattern), uint32_t(row), uint32_t(channel), inChannels);
    return at + kCellBytes <= bytes.size() ? bytes.data() + at : nullptr;
  };
  for (int p = 0; p < patterns; ++p) {
    for (int row = 0; row < kRowsPerPattern; ++row) {
      for (int c = 0; c < v.channels; ++c) {
        // FLT8's channels 4 to 7 lie in the second pattern of the pair: channel 6 of pattern 3 is
        // read from stored pattern 7, channel 2.
        const uint8_t* cell =
            flt8 ? cellFrom(2 * p + c / kFlt8Half, row, c % kFlt8Half) : cellFrom(p, row, c);
        if (cell == nullptr) continue;
        uint8_t* to = result.data() + kHeaderBytes31 +
                      CellOffset(uint32_t(p), uint32_t(row), uint32_t(c), uint32_t(out));
        std::memcpy(to, cell, kCellBytes);
      }
    }
  }
  // Measured with the file's own pattern size, not the widened one, or the samples would start at
  // the wrong byte. A file that ends within its patterns adds nothing here.
  const size_t samples = kHeaderBytes31 + inPatternData;
  if (samples < bytes.size()) result.insert(result.end(), bytes.begin() + samples, bytes.end());
  return result;
}

}  // namespace trombulato::tools
