/*
 * Loads the WAV files of a folder as 8-bit mono effects. ReadEffectFolder lists and sorts the
 * paths, then ReadSound opens, checks, mixes and narrows one file at a time. A file that fails
 * goes on the unread list with its reason and does not stop the others.
 */
#include "tools/common/effect_sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/common/visible_name.h"

namespace trombulato::tools {
namespace {

namespace fs = std::filesystem;

bool IsWav(const fs::path& path) {
  std::string ext = path.extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

// False with the sound-file library's reason.
bool ReadSound(const fs::path& path, EffectSound* sound, std::string* why) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    *why = sf_strerror(nullptr);
    return false;
  }
  const int channels = info.channels;
  // The mix below divides by the channel count, so zero must be turned away here.
  if (channels < 1 || info.samplerate <= 0) {
    sf_close(file);
    *why = "no channels or no sample rate";
    return false;
  }
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV &&
      (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAVEX &&
      (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64) {
    sf_close(file);
    *why = "a sound file, but not a WAV file";
    return false;
  }
  // Longer sounds are cut to what one slot holds.
  const sf_count_t frames =
      std::min<sf_count_t>(info.frames, static_cast<sf_count_t>(kLongestEffectBytes));
  std::vector<short> samples(static_cast<size_t>(frames) * channels);
  // The count is in frames, not single samples, and may be lower than asked; the data is sized by
  // what really came.
  const sf_count_t got = sf_readf_short(file, samples.data(), frames);
  if (got <= 0) {
    *why = got < 0 ? sf_strerror(file) : "it holds no sound";
    // Closed only after the reason is fetched, as sf_strerror needs the open handle.
    sf_close(file);
    return false;
  }
  sf_close(file);
  sound->name = path.filename().string();
  // The rate field has 16 bits, so higher rates are held at 65535 instead of wrapping.
  sound->rate = static_cast<uint16_t>(std::min(info.samplerate, 65535));
  sound->data.resize(static_cast<size_t>(got));
  for (sf_count_t f = 0; f < got; ++f) {
    int sum = 0;
    for (int c = 0; c < channels; ++c) sum += samples[static_cast<size_t>(f * channels + c)];
    // The high byte of the mixed 16-bit value, as a signed byte.
    const int mixed = sum / channels;
    // Stereo samples 0x4000 and 0x2000 average to 0x3000 and are stored as 0x30; an average of
    // -256 is stored as 0xFF, which is -1.
    sound->data[static_cast<size_t>(f)] = static_cast<uint8_t>(static_cast<int8_t>(mixed >> 8));
  }
  return true;
}

}  // namespace

bool ReadEffectFolder(const std::string& folder, size_t limit, EffectFolder* effects,
                      std::string* error) {
  const std::string shown = VisibleName(folder);
  std::error_code code;
  const fs::file_status status = fs::status(folder, code);
  if (!fs::exists(status)) {
    *error = "--effects " + shown + ": no such folder";
    return false;
  }
  if (!fs::is_directory(status)) {
    *error = "--effects " + shown + ": not a folder (give the folder that holds the WAV files)";
    return false;
  }
  std::vector<fs::path> paths;
  auto it = fs::directory_iterator(folder, code);
  if (code) {
    *error = "--effects " + shown + ": " + code.message();
    return false;
  }
  for (; !code && it != fs::directory_iterator(); it.increment(code)) {
    if (it->is_regular_file(code) && IsWav(it->path())) paths.push_back(it->path());
  }
  // Directory iteration has no set order; sorting makes the choice under the limit repeatable.
  std::sort(paths.begin(), paths.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  if (paths.empty()) {
    *error = "--effects " + shown + ": no WAV files in it";
    return false;
  }
  EffectFolder loaded;
  for (const fs::path& path : paths) {
    // The limit counts sounds that loaded, so an unreadable file takes no place. Files after the
    // limit are not opened and not reported.
    if (loaded.sounds.size() == limit) break;
    EffectSound sound;
    std::string why;
    if (ReadSound(path, &sound, &why)) {
      loaded.sounds.push_back(std::move(sound));
    } else {
      loaded.unread.push_back({path.filename().string(), why});
    }
  }
  // Noted before loaded is moved from. The caller's folder is replaced even when the result is
  // false, so the unread list still reaches it.
  const bool any = !loaded.sounds.empty();
  if (!any) {
    *error = "--effects " + shown + ": no WAV file in it could be read (" +
             VisibleName(loaded.unread[0].file) + ": " + loaded.unread[0].why + ")";
  }
  *effects = std::move(loaded);
  return any;
}

}  // namespace trombulato::tools
