#pragma once
// What the monitor shows: one moment of the player, taken through the shared pointer record, and
// the text of the view drawn from it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "player/control.h"
#include "player/song_position.h"

namespace trombulato::play {

struct Snapshot {
  uint32_t msCounter = 0;
  SongPosition position;
  ChannelState channels[kChannelRecords] = {};
};

// Copies the values with the timer interrupt held off, so that none is taken half-written.
Snapshot TakeSnapshot(Machine& machine, const PlayerControl& control);

struct ViewContext {
  std::string module;                    // the module's name as given
  std::vector<std::string> effectNames;  // effect i is fired by key i + 1
  bool paused = false;
  std::string status;  // the last thing that happened, such as a fired effect
};

// The playing time as minutes, seconds and milliseconds: "1:02.345".
std::string PlayingTime(uint32_t msCounter);
// The whole view, lines separated by '\n', at most 80 columns wide.
std::string RenderView(const Snapshot& snapshot, const ViewContext& context);

}  // namespace trombulato::play
