#pragma once
// How long a module plays by the player's loop rule, worked out in virtual time on a machine
// that has no card to render: the player loads and plays the song as it would for a render, and
// the time runs until the song comes back to a row it has played.

#include <cstdint>
#include <span>
#include <string>

#include "tools/common/play_plan.h"

namespace trombulato::tools {

struct SongDuration {
  bool loaded = false;
  std::string loadError;  // why not, for people
  bool loops = false;     // false: the song did not come back within kLongestPassSeconds
  double seconds = 0;     // the length a default render has
};

// `name` is the module's path as the user gave it (the load is refused for names of more than
// 254 characters, as LoadModule refuses them).
SongDuration MeasureSong(std::span<const uint8_t> bytes, const std::string& name);
// The same by a plan: from its start position, for its passes (a plan that is not over by looping
// is measured for one pass). `seconds` counts from the song's start, a seek's time included.
SongDuration MeasureSong(std::span<const uint8_t> bytes, const std::string& name,
                         const PlayPlan& plan);

}  // namespace trombulato::tools
