// The tracker rules on the card: the pans reach the voices in the voice stage, before its own
// writes, for the channels whose pan is new; the card rules never write a song voice's pan while
// the music plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/timer.h"
#include "engine/tracker/tracker_rules.h"
#include "tests/support/card_ports.h"
#include "tests/support/test_player.h"
#include "tests/support/tracker_songs.h"

namespace trombulato::testing {
namespace {

using namespace card_ports;
constexpr uint16_t kRegPan = 0x0C;
constexpr uint16_t kRegFrequency = 0x01;  // written for every channel by the voice stage

// (voice, pan) of every pan write in the log: voice select, register 0x0C, then the data-high
// byte.
std::vector<std::pair<int, int>> PanWrites(const std::vector<PortAccess>& log) {
  std::vector<std::pair<int, int>> writes;
  int voice = -1;
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].direction != PortAccess::kWrite) continue;
    if (log[i].port == kVoiceSel) voice = log[i].value;
    if (log[i] == W8(kRegSel, kRegPan) && log[i + 1].port == kDataHigh) {
      writes.emplace_back(voice, log[i + 1].value);
    }
  }
  return writes;
}

struct PanRig {
  explicit PanRig(const SongRules* rules) {
    EXPECT_EQ(player.Load(TrackerSongNamed("pans")), 0);
    player.player.rules = rules;
    player.bus.Clear();
    TimerInstall(player.player);
  }
  ~PanRig() { TimerRemove(player.player); }
  // The log of the next `interrupts` timer interrupts.
  std::vector<PortAccess> Run(uint64_t interrupts) {
    player.bus.Clear();
    player.pc.RunInterrupts(interrupts);
    return player.bus.log();
  }
  TestPlayer player;
};

TEST(TrackerOutput, VoiceStageWritesTheNewPansFirst) {
  PanRig rig(&trackerRules);
  // The first tick comes with the 21st interrupt, its voice stage with the 26th: the start's
  // pans, left, right, right, left, ahead of the stage's first voice select for its own work.
  const std::vector<PortAccess> first = rig.Run(26);
  EXPECT_EQ(PanWrites(first), (std::vector<std::pair<int, int>>{{0, 0}, {1, 15}, {2, 15}, {3, 0}}));
  const auto at = [&](const PortAccess& a) {
    return std::find(first.begin(), first.end(), a) - first.begin();
  };
  ASSERT_LT(at(W8(kRegSel, kRegFrequency)), static_cast<long>(first.size()));
  EXPECT_LT(at(W8(kRegSel, kRegPan)), at(W8(kRegSel, kRegFrequency)));
  // Ticks 1 to 5 of row 0 set no pan; row 1's 840 sets channel 0's (6 ticks of 20 interrupts).
  EXPECT_TRUE(PanWrites(rig.Run(100)).empty());
  EXPECT_EQ(PanWrites(rig.Run(20)), (std::vector<std::pair<int, int>>{{0, 4}}));
}

TEST(TrackerOutput, CardRulesWriteNoPanWhilePlaying) {
  PanRig rig(nullptr);
  EXPECT_TRUE(PanWrites(rig.Run(26 + 120 * 4)).empty());
}

}  // namespace
}  // namespace trombulato::testing
