#pragma once
// The terminal player's command line.

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/realtime_driver.h"
#include "tools/common/playback_options.h"
#include "tools/common/tool_streams.h"

namespace trombulato::play {

struct PlayOptions {
  std::vector<std::string> modules;  // as named: files, folders and playlists
  std::string effectsDir;            // empty: no sound effects
  bool useDevice = true;             // false (--device none): the machine's clock alone, no sound
  std::optional<Latency> latency;    // --latency (unset: low with --effects)
  bool force = false;                // load a file without a signature whose header is implausible
  bool recursive = false;            // -r: a folder's folders too
  bool shuffle = false;
  tools::PlaybackOptions playback;
  tools::Verbosity verbosity = tools::Verbosity::kNormal;  // -q, -v
  bool help = false;
  bool version = false;
};

// False with a one-line reason in `error` when the words do not form a command.
bool ParsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* error);

std::string PlayUsage();

}  // namespace trombulato::play
