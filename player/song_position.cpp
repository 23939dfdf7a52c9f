#include "player/song_position.h"

#include "engine/sequencer.h"
#include "loader/module_layout.h"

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
  if (c.player.rules != nullptr) {
    const TrackerState& t = c.player.tracker;
    p.trackerRules = true;
    p.rowsRead = t.rowsRead;
    p.rowOrder = t.order;
    p.rowNumber = t.row;
    p.loopsAtRow = t.loopsAtRead;
    p.tempo = t.tempo;
  }
  return p;
}

uint16_t PlayedLength(const PlayerControl& c) {
  return trombulato::PlayedLength(c.player.state.songLength);
}

PlayedRow RowJustRead(const PlayerControl& c, const SongPosition& before) {
  // The tracker rules keep it (a pattern loop may have jumped, a delay may have repeated it).
  if (c.player.rules != nullptr) return {c.player.tracker.order, c.player.tracker.row};
  // A row below 64 is read from the pattern fetched last, whose position the fetch left one
  // behind orderPos (a jump or a break always leaves the row at 64 or more).
  if (before.row < kRowsPerPattern) {
    return {static_cast<uint16_t>(before.orderPos - 1), before.row};
  }
  return {OrderPosToFetch(c.player.state, before.orderPos), before.breakRow};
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
