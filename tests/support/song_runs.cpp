#include "tests/support/song_runs.h"

#include <array>
#include <set>

#include "engine/row_steps.h"
#include "engine/timer.h"
#include "platform/host_dos.h"
#include "platform/pc.h"
#include "player/control.h"

namespace trombulato::testing {
namespace {

constexpr double kPitInputHz = 1193182.0;

using SongState = std::array<uint16_t, 3 + kChannelRecords>;

// What decides every row from here on: the place of the next row to read (a pending fetch done,
// so that the same row has one form), and under the tracker rules the delay in progress and the
// jumps left in each channel's pattern loop. The rows the loops go back to are left out, as the
// peers leave them out: an E60 sets them again before they are used, so a song that comes back to
// its start with another loop row left over is over all the same.
SongState StateBeforeRow(const Player& p) {
  PlayerState s = p.state;
  if (s.row >= kRowsPerPattern) FetchPattern(s);
  const TrackerState& t = p.tracker;
  SongState key{s.orderPos, s.row, t.delayLeft};
  for (int c = 0; c < kChannelRecords; ++c) {
    key[3 + c] = t.channels[c].loopCount;
  }
  return key;
}

// The song loaded and started; no card on the bus: what the engine does does not depend on it.
struct StartedSong {
  StartedSong(std::vector<uint8_t> file, SongRuleSet rules) : control(pc.bus(), pc, dos) {
    PlayerStartup(control);
    ResetPlayer(control);
    dos.AddMemoryFile("song.mod", std::move(file));
    LoadModule(control, ShortString::From("song.mod"));
    ChooseSongRules(control, rules);
    StartMusic(control);
  }
  ~StartedSong() { StopMusic(control); }

  HostDos dos;
  EmulatedPc pc;
  PlayerControl control;
};

}  // namespace

SongLength MeasureSongLength(std::vector<uint8_t> file, SongRuleSet rules, double limitSeconds) {
  SongLength length;
  StartedSong song(std::move(file), rules);
  if (!song.control.playing) return length;
  length.loaded = true;
  EmulatedPc& pc = song.pc;
  const PlayerControl& control = song.control;

  const PlayerState& s = control.player.state;
  const double secondsPerInterrupt = kTimerDivisor / kPitInputHz;
  const uint64_t limit = static_cast<uint64_t>(limitSeconds / secondsPerInterrupt);
  std::set<SongState> seen{StateBeforeRow(control.player)};
  uint64_t firstRow = 0;
  bool repeatNext = false;
  for (uint64_t interrupt = 1; interrupt <= limit; ++interrupt) {
    pc.RunInterrupts(1);
    if (s.subStep != 0) continue;  // not a song tick
    if (length.ticks == 0) firstRow = interrupt;
    ++length.ticks;
    if (s.tickCountdown != s.speed) continue;  // a tick inside a row
    if (repeatNext) {
      length.loops = true;
      --length.ticks;
      length.seconds = double(interrupt - firstRow) * secondsPerInterrupt;
      break;
    }
    ++length.rowTimes;
    repeatNext = !seen.insert(StateBeforeRow(control.player)).second;
  }
  return length;
}

std::vector<TickRecord> RecordTicks(std::vector<uint8_t> file, SongRuleSet rules, int ticks) {
  std::vector<TickRecord> records;
  StartedSong song(std::move(file), rules);
  if (!song.control.playing) return records;
  const Player& player = song.control.player;
  while (static_cast<int>(records.size()) < ticks) {
    song.pc.RunInterrupts(1);
    if (player.state.subStep != 0) continue;  // not a song tick
    TickRecord r;
    for (int c = 0; c < kChannelRecords; ++c) {
      r.channels[c] = player.state.channels[c];
      r.pans[c] = player.tracker.channels[c].pan;
    }
    records.push_back(r);
  }
  return records;
}

}  // namespace trombulato::testing
