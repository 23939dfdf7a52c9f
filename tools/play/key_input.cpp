#include "tools/play/key_input.h"

namespace trombulato::play {

std::vector<Command> CommandsOf(const uint8_t* bytes, size_t count) {
  std::vector<Command> commands;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (b == 0x1B) {
      // An escape sequence (arrow keys and the like): skip its introducer and parameters up to
      // the final byte, so that none of its characters reads as a command.
      if (i + 1 < count && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
        i += 2;
        while (i < count && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
      }
      continue;
    }
    if (b == ' ') {
      commands.push_back({Command::kPauseOrResume});
    } else if (b == 'q' || b == 'Q') {
      commands.push_back({Command::kQuit});
    } else if (b >= '1' && b <= '9') {
      commands.push_back({Command::kEffect, b - '1'});
    }
  }
  return commands;
}

}  // namespace trombulato::play
