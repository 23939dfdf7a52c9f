#pragma once
// The MOD variants that hold the player's own cells under another signature ("M!K!" past 64
// patterns, "2CHN" to "8CHN", "10CH" and up, "FLT8", "CD81", "OKTA", "TDZ1" to "TDZ3"): the
// tools play them as the same song in the player's layout, "M.K." with its channels widened to 4
// (the added ones empty), "6CHN" for 5 and 6 channels, "8CHN" for 7 and 8. Works on any bytes,
// reading nothing past their end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trombulato::tools {

struct ModVariant {
  std::string signature;   // as the file has it
  int channels = 0;        // its own
  int playedChannels = 0;  // 4, 6 or 8 (0 for more than 8 channels: not played)
};

// The variant at byte 1080, or nothing (also for the player's own signatures).
std::optional<ModVariant> FindModVariant(std::span<const uint8_t> bytes);

// "16 channels; this player has 8" for a variant the player cannot play, else "".
std::string VariantRefusal(const ModVariant& variant);

// The song in the player's layout. Pattern data the file lacks is read as empty cells, and the
// sample data follows the patterns as in the file (the loader reads a short file as it reads any).
std::vector<uint8_t> ToPlayerLayout(std::span<const uint8_t> bytes, const ModVariant& variant);

}  // namespace trombulato::tools
