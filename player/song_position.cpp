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
  p.phaseStep = s.phaseStep;
  return p;
}

unsigned TicksPerSecond(uint32_t phaseStep) {
  // phaseStep is q * 2^32 / 1000 rounded down, so q is the quotient back rounded up.
  return static_cast<unsigned>((uint64_t{phaseStep} * 1000 + 0xFFFFFFFFu) >> 32);
}

void SetSongStart(PlayerControl& c, uint16_t orderPos, uint16_t row) {
  if (!c.moduleLoaded || c.playing) return;
  PlayerState& s = c.player.state;
  // The load left row at 64 and tickCountdown at 1: the first tick fetches, starting at breakRow.
  s.orderPos = orderPos;
  s.breakRow = row;
  s.row = 64;
}

}  // namespace trombulato
