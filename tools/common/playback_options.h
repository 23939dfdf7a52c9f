#pragma once
// The options the tools that play a song share, with one meaning everywhere: --start, --seek,
// --repeat, --gain, --stereo and --ultrasnd. Each program adds them to its command line and
// describes them with the same help lines.

#include <optional>
#include <string>

#include "tools/common/play_plan.h"

namespace CLI {
class App;
}

namespace trombulato::tools {

struct PlaybackOptions {
  PlayPlan plan;
  double gainDb = 0;
  int stereoPercent = 100;
  std::optional<std::string> ultrasnd;  // replaces the environment's "ULTRASND"
};

// Adds the six options, parsed into `options`; `seconds` says whether --seconds is among them
// (it bounds a render, not a player on the sound device).
void AddPlaybackOptions(CLI::App& app, PlaybackOptions& options, bool seconds);

// Their lines for --help, aligned like the rest of it.
const char* PlaybackOptionsHelp(bool seconds);

}  // namespace trombulato::tools
