#include "engine/state/player_state.h"

namespace trombulato {

void ResetSongPosition(PlayerState& state) {
  // row 64 and one tick left: the first tick reads a row, and that row fetches its pattern first.
  state.row = 64;
  state.orderPos = 0;
  state.speed = 6;
  state.tickCountdown = 1;
}

}  // namespace trombulato
