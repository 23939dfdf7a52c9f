// The host's choice of rules: it holds for every start after it, and it cannot change under a
// song that plays (the timer interrupt reads it at every tick).

#include "player/rules/song_rules.h"

#include <gtest/gtest.h>

#include "engine/tracker/tracker_rules.h"
#include "tests/support/test_player.h"
#include "tests/support/tracker_songs.h"

namespace trombulato::testing {
namespace {

struct RulesRig {
  RulesRig() : control(player.pc.bus(), player.pc, player.dos) {
    PlayerStartup(control);
    ResetPlayer(control);
    player.dos.AddMemoryFile("song.mod", TrackerSongNamed("tempo_97"));
  }
  void Load() { LoadModule(control, ShortString::From("song.mod")); }
  TestPlayer player;
  PlayerControl control;
};

TEST(SongRules, CardRulesUntilAHostChoosesOthers) {
  RulesRig rig;
  EXPECT_EQ(ChosenSongRules(rig.control), SongRuleSet::kCard);
  EXPECT_EQ(rig.control.player.rules, nullptr);
  EXPECT_TRUE(ChooseSongRules(rig.control, SongRuleSet::kTracker));
  EXPECT_EQ(ChosenSongRules(rig.control), SongRuleSet::kTracker);
  EXPECT_EQ(rig.control.player.rules, &trackerRules);
  EXPECT_TRUE(ChooseSongRules(rig.control, SongRuleSet::kCard));
  EXPECT_EQ(rig.control.player.rules, nullptr);
}

TEST(SongRules, HoldForEveryStartAndNotWhilePlaying) {
  RulesRig rig;
  ChooseSongRules(rig.control, SongRuleSet::kTracker);
  for (int song = 0; song < 2; ++song) {
    rig.Load();
    StartMusic(rig.control);
    // The start sets the tracker rules' 125 beats a minute on the timer's own rate.
    EXPECT_EQ(rig.control.player.state.phaseStep, TrackerPhaseStep(125));
    EXPECT_FALSE(ChooseSongRules(rig.control, SongRuleSet::kCard));
    EXPECT_EQ(ChosenSongRules(rig.control), SongRuleSet::kTracker);
    rig.player.pc.RunMs(30);  // the first row: F61
    EXPECT_EQ(rig.control.player.state.phaseStep, TrackerPhaseStep(97));
    StopMusic(rig.control);
  }
}

TEST(SongRules, Names) {
  EXPECT_EQ(SongRuleSetName(SongRuleSet::kCard), "card");
  EXPECT_EQ(SongRuleSetName(SongRuleSet::kTracker), "tracker");
  EXPECT_EQ(SongRuleSetNamed("tracker"), SongRuleSet::kTracker);
  EXPECT_EQ(SongRuleSetNamed("card"), SongRuleSet::kCard);
  EXPECT_EQ(SongRuleSetNamed("Tracker"), std::nullopt);
  EXPECT_EQ(SongRuleSetNamed(""), std::nullopt);
}

// The tempo step against the timer's real rate: 125 beats a minute is 50 ticks of 20 ms in
// 1000.15 interrupts, a little less than the card rules' 50 a thousand interrupts.
TEST(SongRules, TrackerTempoStepsAreTheTimersRealRate) {
  EXPECT_EQ(TrackerPhaseStep(125), 214715608u);  // floor(125 * 2386 * 2^32 / 5965910)
  EXPECT_LT(TrackerPhaseStep(125), 0x0CCCCCCCu);
  EXPECT_EQ(TrackerPhaseStep(32), 54967195u);
  EXPECT_EQ(TrackerPhaseStep(255), 438019841u);
}

}  // namespace
}  // namespace trombulato::testing
