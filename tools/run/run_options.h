#pragma once
// trombulato-run's command line: [options] MODULE -- COMMAND [ARGS...].

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/realtime_driver.h"
#include "tools/common/playback_options.h"
#include "tools/common/tool_streams.h"

namespace trombulato::run {

struct RunOptions {
  std::string module;
  std::vector<std::string> command;  // the program and its arguments, as given after --
  tools::PlaybackOptions playback;
  std::string effectsDir;          // empty: no sound effects
  std::string tracePath;           // empty: no trace
  uint32_t waitMs = 0;             // the music alone before the command starts
  bool useDevice = true;           // --device none: the pacing clock, no sound
  std::optional<Latency> latency;  // --latency (unset: low with --effects)
  bool quietFail = false;          // a module that does not play: the command runs all the same
  bool force = false;              // load a file without a signature whose header is implausible
  bool banner = false;
  tools::Verbosity verbosity = tools::Verbosity::kNormal;  // -q, -v
  bool help = false;
  bool version = false;
};

// The longest --wait: a day.
constexpr uint32_t kLongestWaitMs = 86400000;

// False with a one-line reason in `error` when the words do not form a command.
bool ParseRunOptions(int argc, const char* const* argv, RunOptions* options, std::string* error);

std::string RunUsage();

}  // namespace trombulato::run
