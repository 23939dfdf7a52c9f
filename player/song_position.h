#pragma once
// Where the song stands, for host programs that show or follow it. The shared pointer record does
// not reach these fields; this copy is the read-only way to them. While the music plays, call it
// with the timer interrupt held off (or from inside the timer's vector), so that the fields come
// from one moment.

#include <cstdint>

#include "player/control.h"

namespace trombulato {

struct SongPosition {
  uint16_t orderPos = 0;      // the order position the next pattern fetch reads
  uint16_t row = 0;           // the next row to read; 64 or more: a fetch comes first
  uint16_t breakRow = 0;      // the row that fetch starts at
  uint16_t speed = 0;         // song ticks per row
  uint16_t channelCount = 0;  // channels of the loaded module
  // The output stages' schedule: 0 right after an interrupt that ran a song tick, then one more
  // each interrupt up to the stages at 4 and 5; the voice stage leaves it past them (2 to the
  // power of the channel count) until the next tick.
  uint16_t subStep = 0;
  // The tempo: what every timer interrupt adds to the tick accumulator, floor(ticks per second *
  // 2^32 / 1000); TicksPerSecond turns it back.
  uint32_t phaseStep = 0;
  // Under the tracker rules, which read a row less often than every `speed` ticks (a pattern
  // delay repeats one) and come back to rows (a pattern loop): the rows read since the start, the
  // row read last (its pattern's order position and its row) and the channels' pattern loops as
  // it was read (each one's jumps left, 4 bits from channel 0 up). All 0 under the card rules.
  bool trackerRules = false;
  uint16_t rowsRead = 0;
  uint16_t rowOrder = 0;
  uint16_t rowNumber = 0;
  uint32_t loopsAtRow = 0;
  uint8_t tempo = 0;  // beats a minute, under the tracker rules
};

// The song ticks a second that `phaseStep` stands for (the whole number it was made from).
unsigned TicksPerSecond(uint32_t phaseStep);

SongPosition ReadSongPosition(const PlayerControl& c);
// Whether the interrupt just run ended a song tick (what ReadSongPosition's subStep == 0 says),
// for a watcher in the timer's vector: asked every interrupt, so only the one field is read.
inline bool TickJustEnded(const PlayerControl& c) {
  return c.player.state.subStep == 0;
}

// The order positions the loaded song plays: its song length, at most 128.
uint16_t PlayedLength(const PlayerControl& c);

// Where a row was read: the order position of its pattern and its row in it (64 or 65 for the row
// past the pattern's end that a break there leaves).
struct PlayedRow {
  uint16_t orderPos = 0;
  uint16_t row = 0;
};

// After a song tick that read a row, from the song position before that tick: where that row
// was. A host that watches every tick from the timer's vector has both; the engine's own fetch
// rule (the song's end, the restart position) places a row that began with a pattern fetch.
PlayedRow RowJustRead(const PlayerControl& c, const SongPosition& before);

// Where the song starts, for a host that starts it elsewhere than at its first order position.
// Only in the Loaded state (after LoadModule, before StartMusic); in any other state it does
// nothing. The first song tick then fetches the pattern at `orderPos` and reads it from `row` on,
// as a position jump with a pattern break would lead there. An order position the song does not
// have wraps at that fetch as any other does.
void SetSongStart(PlayerControl& c, uint16_t orderPos, uint16_t row);

}  // namespace trombulato
