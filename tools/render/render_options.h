#pragma once
// The renderer's command line.

#include <optional>
#include <string>

namespace trombulato::render {

// The longest render: also the end of a song that never comes back to a row it has played.
constexpr double kLongestRenderSeconds = 30 * 60;

struct RenderOptions {
  std::string module;
  std::string output;     // a file (WAV, or FLAC by its ending), or "-" for raw stdout
  double seconds = 0;     // 0: until the song loops
  unsigned rate = 48000;  // 0: the chip's own rate
  std::optional<std::string> ultrasnd;  // replaces the environment's "ULTRASND"
  std::string tracePath;                // empty: no trace
  std::string ticksPath;                // empty: no tick log
  bool help = false;
  bool version = false;
};

// False with a one-line reason in `error` when the words do not form a command.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* options,
                        std::string* error);

const char* RenderUsage();

}  // namespace trombulato::render
