#pragma once
// How long a module plays by the player's loop rule, worked out in virtual time on a machine
// that has no card to render: the player loads and plays the song through a song session as it
// would for a render, and the time runs until the song comes back to a row it has played.

#include <string>
#include <vector>

#include "tools/common/front_door.h"
#include "tools/common/playback_options.h"

namespace trombulato::tools {

struct SongDuration {
  bool loaded = false;
  std::string message;  // why not, for people: "cannot load NAME: ..." or "NAME: --start ..."
  bool loops = false;   // false: the song did not come back within kLongestPassSeconds
  double seconds = 0;   // the length a default render has
  std::vector<int> samplesOffCard;  // samples the card's 1 MB did not hold, by number
};

// By the options' plan: from its start position, for its passes (a plan that is not over by
// looping is measured for one pass). `seconds` counts from the song's start, a seek's time
// included. The load is refused for names of more than 254 characters, as LoadModule refuses
// them.
SongDuration MeasureSong(const ModuleInput& module, const PlaybackOptions& options = {});

}  // namespace trombulato::tools
