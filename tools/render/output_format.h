#pragma once
// The sound formats by name and by a file's ending: .wav, .flac, .ogg (Vorbis), .opus, .mp3,
// .aiff (.aif) and .raw (16-bit stereo little-endian samples without a header).

#include <optional>
#include <string>

#include "platform/audio/file_sink.h"

namespace trombulato::render {

// By the name --format takes (the ending without its dot: "wav", "ogg", ...).
std::optional<SoundFileFormat> FormatByName(const std::string& name);
// By a path's ending, any case; nullopt for an ending not in the list. `hasEnding` tells whether
// the file name has an ending at all (a name without one is written as WAV).
std::optional<SoundFileFormat> FormatByEnding(const std::string& path, bool* hasEnding);
// ".wav" and the like.
const char* EndingOf(SoundFileFormat format);
// "wav, flac, ogg, opus, mp3, aiff, raw".
const char* FormatList();

}  // namespace trombulato::render
