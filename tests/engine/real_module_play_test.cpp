// Real modules from the fetched set, played through the timer service in virtual time for their
// whole song: after every interrupt each channel record keeps the invariants the output stages and
// host programs rely on.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/state/player.h"
#include "engine/state/tables.h"
#include "engine/timer.h"
#include "loader/loader.h"
#include "platform/host_dos.h"
#include "platform/pc.h"
#include "platform/recording_bus.h"
#include "tests/support/fetched_modules.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using testing::FetchedModules;

// Returns an empty string when every record of the song's channels is sound.
std::string Broken(const PlayerState& s) {
  for (int c = 0; c < s.channelCount; ++c) {
    const ChannelState& ch = s.channels[c];
    const std::string at = "channel " + std::to_string(c) + ": ";
    if (ch.volume > 63) return at + "volume " + std::to_string(ch.volume);
    if (ch.prevVolume > 63) return at + "prevVolume " + std::to_string(ch.prevVolume);
    if (ch.arpPhase != 0 && ch.arpPhase != 2 && ch.arpPhase != 4) {
      return at + "arpPhase " + std::to_string(ch.arpPhase);
    }
    if ((ch.vibratoPos >> 8) != 0) return at + "vibratoPos " + std::to_string(ch.vibratoPos);
    if (ch.period > 907) return at + "period " + std::to_string(ch.period);
    if (ch.trigger > kTriggerRestart) return at + "trigger " + std::to_string(ch.trigger);
    if (ch.tick > 30) return at + "tick " + std::to_string(ch.tick);
    if (ch.startOffset != 0 && ch.startOffset >= ch.sampleEnd) {
      return at + "startOffset " + std::to_string(ch.startOffset) + " past " +
             std::to_string(ch.sampleEnd);
    }
  }
  return {};
}

struct PlayResult {
  uint64_t interrupts = 0;
  int fetches = 0;
  bool cameRound = false;
  std::string broken;
};

constexpr uint64_t kMostInterrupts = 3600ull * 1000;  // an hour of song

// Plays from the first row until the song starts a pattern at an order position and row it has
// started one at before (its end wraps to the restart position, or a jump loops it back), or for
// at most an hour. Checks the records after every interrupt.
PlayResult PlayWholeSong(Player& p, EmulatedPc& pc) {
  PlayerState& s = p.state;
  std::set<std::pair<uint16_t, uint16_t>> started;  // (order position, first row)
  PlayResult result;
  TimerInstall(p);
  while (result.interrupts < kMostInterrupts && !result.cameRound) {
    // A row read at row 64 or more fetches a pattern first: this one.
    const bool fetchDue = s.row >= 64 && s.tickCountdown == 1;
    const uint16_t position =
        s.orderPos >= s.songLength ? (s.restartPos < 120 ? s.restartPos : 0) : s.orderPos;
    const uint16_t firstRow = s.breakRow;
    pc.RunInterrupts(1);
    ++result.interrupts;
    // The timer sets subStep to 0 in the interrupt that is a song tick.
    if (fetchDue && s.subStep == 0) {
      ++result.fetches;
      result.cameRound = !started.emplace(position, firstRow).second;
    }
    result.broken = Broken(s);
    if (!result.broken.empty()) break;
  }
  TimerRemove(p);
  return result;
}

TEST(RealModulePlay, WholeSongKeepsEveryChannelRecordSound) {
  const std::vector<fs::path> modules = FetchedModules();
  if (modules.empty()) {
    if (testing::InCi()) FAIL() << testing::MissingModulesMessage();
    GTEST_SKIP() << testing::MissingModulesMessage();
  }
  int played = 0;
  for (const fs::path& module : modules) {
    SCOPED_TRACE(module.string());
    EmulatedPc pc;
    RecordingBus bus(&pc.bus());  // no card mapped: its ports float, the timer's are real
    bus.SetRecording(false);
    HostDos dos;
    Player player(bus, pc, dos);
    BuildFreqTable(player.state);
    // The set holds a file that is no module of these layouts; the loader's own tests cover it.
    if (LoadModuleFile(player, module.c_str()) != kLoadOk) continue;
    ++played;
    const PlayResult result = PlayWholeSong(player, pc);
    EXPECT_EQ(result.broken, "") << "after " << result.interrupts << " interrupts";
    EXPECT_GT(result.fetches, 0);
    EXPECT_TRUE(result.cameRound) << "no loop within " << result.interrupts << " interrupts";
    FreePatterns(player);
  }
  EXPECT_GT(played, 0) << "none of the fetched files loaded";
}

}  // namespace
}  // namespace trombulato
