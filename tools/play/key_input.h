#pragma once
// What the monitor's keys mean.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trombulato::play {

struct Command {
  enum Kind { kPauseOrResume, kQuit, kEffect };
  Kind kind;
  int effect = 0;  // 0..8 for kEffect (keys 1..9)
};

// The commands in bytes read from the terminal, in order; other keys are ignored.
std::vector<Command> CommandsOf(const uint8_t* bytes, size_t count);

}  // namespace trombulato::play
