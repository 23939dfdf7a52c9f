#include "tests/support/song_length.h"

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

}  // namespace

SongLength MeasureSongLength(std::vector<uint8_t> file, SongRuleSet rules, double limitSeconds) {
  SongLength length;
  HostDos dos;
  EmulatedPc pc;  // no card on the bus: the timing does not depend on it
  PlayerControl control(pc.bus(), pc, dos);
  PlayerStartup(control);
  ResetPlayer(control);
  dos.AddMemoryFile("song.mod", std::move(file));
  LoadModule(control, ShortString::From("song.mod"));
  if (!control.moduleLoaded) return length;
  length.loaded = true;
  ChooseSongRules(control, rules);
  StartMusic(control);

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
  StopMusic(control);
  return length;
}

}  // namespace trombulato::testing
