#pragma once
// Sound effects from WAV files: the first nine of a folder in name order, each mixed to one
// channel and turned into the card's 8-bit signed samples.

#include <cstdint>
#include <string>
#include <vector>

namespace trombulato::play {

constexpr size_t kEffectKeys = 9;
constexpr size_t kLongestEffectBytes = 65535;  // one bank slot's length field

struct EffectSound {
  std::string name;           // the file's name without its folder, as it may be printed
  std::vector<uint8_t> data;  // 8-bit signed, one byte per sample point
  uint16_t rate = 0;          // samples a second, as the bank takes it
};

struct EffectFolder {
  std::vector<EffectSound> sounds;    // at most nine
  std::vector<std::string> problems;  // "NAME: why" for each *.wav file left out
};

// The sounds of the folder's *.wav files (any case). False with `error` saying what is wrong
// when the folder gives none: no such folder, not a folder, no WAV files, none readable.
bool LoadEffectSounds(const std::string& folder, EffectFolder* effects, std::string* error);

}  // namespace trombulato::play
