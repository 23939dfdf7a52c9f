// The one song session and the plan it plays by, in process: the start string, the passes and
// the longest length heard that --repeat and --seconds give, and the order position the session
// shows for the row just read, which is the one the engine plays, also for a song length over 128.

#include "tools/common/song_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/support/tracker_songs.h"
#include "tools/common/play_plan.h"
#include "tools/common/rig.h"
#include "tools/common/song_duration.h"

namespace trombulato {
namespace {

struct StartCase {
  const char* text;
  bool ok;
  uint16_t order;
  uint16_t row;
};

class StartString : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartString, TakesAnOrderPositionAndARowOrSaysWhatItTakes) {
  const StartCase& c = GetParam();
  tools::PlayPlan plan;
  std::string why;
  ASSERT_EQ(tools::ParseStart(c.text, &plan, &why), c.ok) << why;
  EXPECT_EQ(plan.startGiven, c.ok);
  if (c.ok) {
    EXPECT_EQ(plan.startOrder, c.order);
    EXPECT_EQ(plan.startRow, c.row);
    EXPECT_EQ(why, "");
  } else {
    EXPECT_EQ(why,
              "--start takes ORDER or ORDER:ROW (an order position 0..127, a row 0..63), "
              "not \"" +
                  std::string(c.text) + "\"");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StartString,
    ::testing::Values(StartCase{"0", true, 0, 0}, StartCase{"12", true, 12, 0},
                      StartCase{"3:16", true, 3, 16}, StartCase{"127:63", true, 127, 63},
                      StartCase{"007:08", true, 7, 8}, StartCase{"128", false},
                      StartCase{"1:64", false}, StartCase{"", false}, StartCase{":5", false},
                      StartCase{"5:", false}, StartCase{"-1", false}, StartCase{"+1", false},
                      StartCase{" 1", false}, StartCase{"1:2:3", false}, StartCase{"0x10", false},
                      StartCase{"1.5", false}, StartCase{"0000001", false}));

struct PassCase {
  const char* name;
  bool repeatGiven;
  int repeat;
  double seconds;
  int passes;      // 0: not over by looping
  double longest;  // seconds heard at most
};

class PlanLength : public ::testing::TestWithParam<PassCase> {};

TEST_P(PlanLength, RepeatAndSecondsGiveThePassesAndTheLongestHeard) {
  const PassCase& c = GetParam();
  tools::PlayPlan plan;
  plan.repeatGiven = c.repeatGiven;
  plan.repeat = c.repeat;
  plan.seconds = c.seconds;
  EXPECT_EQ(plan.Passes(), c.passes);
  EXPECT_EQ(plan.LongestHeard(), c.longest);
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanLength,
                         ::testing::Values(PassCase{"Default", false, 0, 0, 1, 1800},
                                           PassCase{"SecondsAlone", false, 0, 10, 0, 10},
                                           PassCase{"RepeatZero", true, 0, 0, 1, 1800},
                                           PassCase{"RepeatTwo", true, 2, 0, 3, 5400},
                                           PassCase{"RepeatForEver", true, -1, 0, 0, 1800},
                                           PassCase{"ForEverForAMinute", true, -1, 60, 0, 60},
                                           PassCase{"SecondsCutTheRepeats", true, 1, 5, 2, 5},
                                           PassCase{"ManyPassesStopAtADay", true, 100, 0, 101,
                                                    86400}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OrderCase {
  const char* name;
  uint8_t songLength;  // as the header stores it
  uint8_t restart;
  std::vector<int> orders;  // the order positions shown, each once, in turn
};

class OrderShown : public ::testing::TestWithParam<OrderCase> {};

// Every order position names one pattern of one row at speed 1 (then a break), so a row a tick
// shows each order position the engine plays, in turn.
TEST_P(OrderShown, IsTheOneTheEnginePlays) {
  const OrderCase& c = GetParam();
  ModuleBuilder b("M.K.");
  b.Sample(1, std::vector<uint8_t>(64, 0x20), 64, 0, 32);
  b.SetCell(0, 0, 0, 1, 428, 0xF, 1);
  b.SetCell(0, 0, 1, 0, 0, 0xD, 0);
  b.SongLength(c.songLength).Restart(c.restart);
  tools::ModuleInput input;
  input.path = input.shown = "orders.mod";
  input.file.bytes = b.Build();

  tools::PlaybackOptions options;
  options.plan.repeatGiven = true;
  options.plan.repeat = -1;
  options.plan.seconds = 0.02 * double(c.orders.size() + 1);
  tools::Rig rig(options, tools::RigSetup{.card = false});
  tools::SongSession session(rig, options);
  std::string message;
  ASSERT_TRUE(session.Load(input, &message)) << message;
  session.Start();
  std::vector<int> shown;
  while (session.Step() && shown.size() < c.orders.size()) {
    const tools::SongMoment m = session.Read();
    if (m.rowKnown && (shown.empty() || m.order != shown.back())) {
      shown.push_back(m.order);
      EXPECT_EQ(m.row, 0) << m.order;
    }
  }
  EXPECT_EQ(shown, c.orders);
}

// The moments kept for a view of what is heard: the one read at a time is the last tick's at or
// before it; a seek forgets them, and without any the present is read.
TEST(SongSessionMoments, AreReadAtTheTimeHeardAndForgottenBySeeks) {
  ModuleBuilder b("M.K.");
  b.Sample(1, std::vector<uint8_t>(64, 0x20), 64, 0, 32);
  b.SetCell(0, 0, 0, 1, 428, 0xF, 1);
  b.SongLength(1);
  tools::ModuleInput input;
  input.path = input.shown = "moments.mod";
  input.file.bytes = b.Build();
  tools::PlaybackOptions options;
  options.plan.repeatGiven = true;
  options.plan.repeat = -1;
  options.plan.seconds = 60;
  tools::Rig rig(options, tools::RigSetup{.card = false});
  tools::SongSession session(rig, options);
  session.KeepMoments(true);
  std::string message;
  ASSERT_TRUE(session.Load(input, &message)) << message;
  session.Start();
  const uint64_t start = rig.pc().now();
  const uint64_t ms = kTimeUnitsPerSecond / 1000;
  for (int i = 0; i < 500; ++i) session.Step();
  for (const uint64_t at : {100 * ms, 205 * ms, 333 * ms, 499 * ms}) {
    const tools::SongMoment m = session.ReadAt(start + at);
    EXPECT_LE(m.elapsed, at);
    EXPECT_GT(m.elapsed + 21 * ms, at) << "the tick before, at 50 ticks a second";
  }
  EXPECT_GT(session.ReadAt(UINT64_MAX).elapsed + 21 * ms, session.elapsed()) << "the last tick";
  const uint64_t before = session.ReadAt(start).elapsed;  // the first kept
  EXPECT_LT(before, 21 * ms);
  session.Forward(session.elapsed() + 1000 * ms);
  EXPECT_EQ(session.ReadAt(start).msCounter, session.Read().msCounter) << "none kept";
  for (int i = 0; i < 100; ++i) session.Step();
  EXPECT_GE(session.ReadAt(start).elapsed, 1500 * ms) << "the first kept since the seek";
}

std::vector<int> Count(int from, int to, std::vector<int> then = {}) {
  std::vector<int> orders;
  for (int i = from; i <= to; ++i) orders.push_back(i);
  orders.insert(orders.end(), then.begin(), then.end());
  return orders;
}

INSTANTIATE_TEST_SUITE_P(
    Songs, OrderShown,
    ::testing::Values(OrderCase{"ShortSongRestarts", 3, 1, Count(0, 2, {1, 2, 1})},
                      OrderCase{"RestartFrom120IsTheStart", 2, 120, Count(0, 1, {0, 1})},
                      OrderCase{"LongSongPlays128", 200, 5, Count(0, 127, {5, 6, 7})},
                      OrderCase{"LongSongRestartPastTheLimit", 130, 127, Count(0, 127, {0, 1})},
                      OrderCase{"AllOfTheTable", 128, 0, Count(0, 127, {0})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trombulato

namespace trombulato {
namespace {

tools::ModuleInput TrackerSongInput(const char* name) {
  tools::ModuleInput input;
  input.path = input.shown = std::string(name) + ".mod";
  input.file.bytes = testing::TrackerSongNamed(name);
  return input;
}

// --rules tracker in the session: the song's length by the tracker rules' loop rule (the
// pattern loops' counts part of it, a pattern delay's repeats no rows), the card rules' without
// it. Lengths as tests/engine/tracker_timing_test.cpp has them from the peers, plus the 21
// interrupts before the first tick that a render's length holds.
TEST(SongSessionRules, LengthsByTheRulesChosen) {
  struct Case {
    const char* song;
    double card;
    double tracker;
  };
  for (const Case& c :
       {Case{"loop_basic", 7.680, 10.560}, Case{"delay_and_loop", 7.680, 9.120},
        Case{"loop_start_in_pattern_before", 15.360, 45.120}, Case{"tempo_127", 7.680, 7.559}}) {
    const tools::ModuleInput input = TrackerSongInput(c.song);
    tools::PlaybackOptions options;
    EXPECT_NEAR(tools::MeasureSong(input, options).seconds, c.card + 0.021, 0.003) << c.song;
    options.rules = SongRuleSet::kTracker;
    const tools::SongDuration tracker = tools::MeasureSong(input, options);
    EXPECT_TRUE(tracker.loops) << c.song;
    EXPECT_NEAR(tracker.seconds, c.tracker + 0.021, 0.003) << c.song;
  }
}

// The rows the session shows under the tracker rules, with the tick each was read at: a loop's
// rows again, and a delayed row (EE3 on row 5) for four row times.
TEST(SongSessionRules, RowsShownFollowLoopsAndDelays) {
  struct Read {
    int row;
    int tick;
    bool operator==(const Read&) const = default;
  };
  for (const auto& [song, expected] :
       {std::pair{"loop_basic", std::vector<Read>{{5, 30}, {6, 36}, {7, 42}, {0, 48}}},
        std::pair{"delay", std::vector<Read>{{5, 30}, {6, 54}, {7, 60}, {8, 66}}}}) {
    const tools::ModuleInput input = TrackerSongInput(song);
    tools::PlaybackOptions options;
    options.rules = SongRuleSet::kTracker;
    tools::Rig rig(options, tools::RigSetup{.card = false});
    std::vector<Read> reads;
    int tick = 0;
    tools::SongSession* running = nullptr;
    tools::SongSession session(rig, options, [&](const SongPosition&, bool) {
      const tools::SongMoment m = running->Read();
      if (m.rowKnown && (reads.empty() || reads.back().row != m.row))
        reads.push_back({m.row, tick});
      ++tick;
    });
    running = &session;
    std::string message;
    ASSERT_TRUE(session.Load(input, &message)) << message;
    session.Start();
    while (session.Step() && reads.size() < 10) {
    }
    ASSERT_GE(reads.size(), 10u) << song;
    EXPECT_EQ(std::vector<Read>(reads.begin() + 5, reads.begin() + 9), expected) << song;
  }
}

}  // namespace
}  // namespace trombulato
