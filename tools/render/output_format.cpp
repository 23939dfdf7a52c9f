/*
 * Maps sound file formats to names and file endings and back. FormatByEnding takes the ending off
 * a path and hands it to FormatByName, which looks it up in one table regardless of case; EndingOf
 * goes the other way and gives one ending for a format. A new format needs an entry in the table,
 * a case in EndingOf and a mention in FormatList, which are kept by hand.
 */
#include "tools/render/output_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace trombulato::render {
namespace {

struct Named {
  const char* name;
  SoundFileFormat format;
};
// Names must be in lower case, as the text looked up is lowered first. Two names may share a
// format, as aiff and aif do.
constexpr Named kFormats[] = {
    {"wav", SoundFileFormat::kWav},       {"flac", SoundFileFormat::kFlac},
    {"ogg", SoundFileFormat::kOggVorbis}, {"opus", SoundFileFormat::kOpus},
    {"mp3", SoundFileFormat::kMp3},       {"aiff", SoundFileFormat::kAiff},
    {"aif", SoundFileFormat::kAiff},      {"raw", SoundFileFormat::kRaw},
};

std::string Lower(std::string text) {
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<SoundFileFormat> FormatByName(const std::string& name) {
  const std::string lower = Lower(name);
  for (const Named& n : kFormats) {
    if (lower == n.name) return n.format;
  }
  return std::nullopt;
}

std::optional<SoundFileFormat> FormatByEnding(const std::string& path, bool* hasEnding) {
  // The extension includes its dot: "a.FLAC" gives ".FLAC", looked up as "flac". "a." gives a lone
  // dot and ".wav" gives nothing, so both count as having no ending.
  const std::string ending = std::filesystem::path(path).extension().string();
  *hasEnding = ending.size() > 1;
  if (!*hasEnding) return std::nullopt;
  // An empty result with hasEnding true means an ending that is not in the table.
  return FormatByName(ending.substr(1));
}

const char* EndingOf(SoundFileFormat format) {
  switch (format) {
    case SoundFileFormat::kWav: return ".wav";
    case SoundFileFormat::kFlac: return ".flac";
    case SoundFileFormat::kOggVorbis: return ".ogg";
    case SoundFileFormat::kOpus: return ".opus";
    case SoundFileFormat::kMp3: return ".mp3";
    case SoundFileFormat::kAiff: return ".aiff";
    case SoundFileFormat::kRaw: return ".raw";
  }
  // Reached only by a value that is none of the cases above.
  return ".wav";
}

const char* FormatList() {
  return ".wav, .flac, .ogg (Vorbis), .opus, .mp3, .aiff (.aif), .raw";
}

}  // namespace trombulato::render
