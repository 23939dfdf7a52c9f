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
  p.subStep = s.subStep;
  return p;
}

}  // namespace trombulato
