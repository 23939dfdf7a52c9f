#pragma once
// The renderer's command line.

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/file_sink.h"
#include "platform/audio/rate_converter.h"
#include "tools/common/playback_options.h"
#include "tools/common/tool_streams.h"

namespace trombulato::render {

struct RenderOptions {
  std::vector<std::string> modules;
  std::string output;                     // a file, a folder (DIR/) or "-" for raw stdout
  std::optional<SoundFileFormat> format;  // --format; else by the output's ending
  unsigned rate = 48000;                  // 0: the chip's own rate
  RateMethod resampler = RateMethod::kDefault;
  std::string tracePath;  // empty: no trace
  std::string ticksPath;  // empty: no tick log
  tools::PlaybackOptions playback;
  std::optional<double> normalizeDbfs;  // --normalize: the peak a first pass sets the gain for
  unsigned jobs = 0;  // --jobs: renders at once for several modules (0: the cores)
  bool info = false;
  std::string extractFolder;  // --extract-samples DIR: the samples as WAV files, no render
  bool json = false;
  bool force = false;          // load a file without a signature whose header is implausible
  bool splitChannels = false;  // a file for each channel
  int quality = -1;            // --quality 0..10 for the lossy formats; -1: the library's own
  // --tags (true) or --no-tags (false), the last one given; none: by the format (TagsIn).
  std::optional<bool> tags;
  tools::Verbosity verbosity = tools::Verbosity::kNormal;  // -q, -v
  bool help = false;
  bool version = false;
};

// Whether a file or stream of this format gets the module's title, sample names and the program:
// by default the formats whose readers look for tags (FLAC, Ogg, Opus, MP3), not the plain PCM
// containers (WAV, AIFF), whose header then stays the canonical one that simple readers expect.
bool TagsIn(SoundFileFormat format, const RenderOptions& options);

// False with a one-line reason in `error` when the words do not form a command.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* options,
                        std::string* error);

std::string RenderUsage();

}  // namespace trombulato::render
