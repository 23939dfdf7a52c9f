#include "tools/common/effect_sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace trombulato::tools {
namespace {

namespace fs = std::filesystem;

bool IsWav(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

bool ReadSound(const fs::path& path, EffectSound* sound) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  const int channels = info.channels;
  if (channels < 1 || info.samplerate <= 0) {
    sf_close(file);
    return false;
  }
  // Longer sounds are cut to what one slot holds.
  const sf_count_t frames =
      std::min<sf_count_t>(info.frames, static_cast<sf_count_t>(kLongestEffectBytes));
  std::vector<short> samples(static_cast<size_t>(frames) * channels);
  const sf_count_t got = sf_readf_short(file, samples.data(), frames);
  sf_close(file);
  if (got <= 0) return false;
  sound->name = path.filename().string();
  sound->rate = static_cast<uint16_t>(std::min(info.samplerate, 65535));
  sound->data.resize(static_cast<size_t>(got));
  for (sf_count_t f = 0; f < got; ++f) {
    int sum = 0;
    for (int c = 0; c < channels; ++c) sum += samples[static_cast<size_t>(f * channels + c)];
    // The high byte of the mixed 16-bit value, as a signed byte.
    const int mixed = sum / channels;
    sound->data[static_cast<size_t>(f)] = static_cast<uint8_t>(static_cast<int8_t>(mixed >> 8));
  }
  return true;
}

}  // namespace

std::vector<EffectSound> LoadEffectSounds(const std::string& folder, size_t limit,
                                          std::vector<std::string>* skipped) {
  std::vector<fs::path> paths;
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file(error) && IsWav(it->path())) paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  std::vector<EffectSound> sounds;
  for (const fs::path& path : paths) {
    if (sounds.size() == limit) break;
    EffectSound sound;
    if (ReadSound(path, &sound)) {
      sounds.push_back(std::move(sound));
    } else if (skipped != nullptr) {
      skipped->push_back(path.filename().string());
    }
  }
  return sounds;
}

}  // namespace trombulato::tools
