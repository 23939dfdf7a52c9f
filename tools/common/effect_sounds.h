#pragma once
// Sound effects from WAV files: the first ones of a folder in name order, each mixed to one
// channel and turned into the card's 8-bit signed samples, as the effect bank takes them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trombulato::tools {

constexpr size_t kLongestEffectBytes = 65535;  // one bank slot's length field

struct EffectSound {
  std::string name;           // the file's name without its folder
  std::vector<uint8_t> data;  // 8-bit signed, one byte per sample point
  uint16_t rate = 0;          // samples a second, as the bank takes it
};

struct UnreadEffect {
  std::string file;  // the file's name without its folder
  std::string why;   // the sound-file library's reason, or what is not a WAV about it
};

struct EffectFolder {
  std::vector<EffectSound> sounds;  // at most the limit asked for
  std::vector<UnreadEffect> unread;
};

// The sounds of the folder's *.wav files (any case), at most `limit`. False with `error` saying
// what is wrong when the folder gives none: no such folder, not a folder, no WAV files in it,
// none of them readable (with the first one's reason).
bool ReadEffectFolder(const std::string& folder, size_t limit, EffectFolder* effects,
                      std::string* error);

}  // namespace trombulato::tools
