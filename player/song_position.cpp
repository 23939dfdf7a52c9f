#include "player/song_position.h"

namespace trombulato {

SongPosition ReadSongPosition(const PlayerControl& c) {
  const PlayerState& s = c.player.state;
  SongPosition p;
  p.orderPos = s.orderPos;
  p.row = s.row;
  p.breakRow = s.breakRow;
  p.speed = s.speed;
  p.channelCount = s.channelCount;
  // A song tick sets the count back to 0; the output stages and every other interrupt add one.
  p.interruptsSinceTick = s.subStep;
  return p;
}

}  // namespace trombulato
