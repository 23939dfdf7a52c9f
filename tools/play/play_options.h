#pragma once
// The monitor's command line.

#include <string>

namespace trombulato::play {

struct PlayOptions {
  std::string module;
  std::string effectsDir;  // empty: no sound effects
  bool help = false;
  bool version = false;
};

// False with a one-line reason in `error` when the words do not form a command.
bool ParsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* error);

const char* PlayUsage();

}  // namespace trombulato::play
