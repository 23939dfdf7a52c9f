// The tracker rules' song lengths, against what the peers measure on the same songs
// (tests/support/tracker_songs.h). The figures come from
//   bench/peer-figures   (libopenmpt 0.6.9, as openmpt123 --info --subsong 0 reports it, and
//                         libxmp 4.5.0, the length of its main sequence, as xmp -v reports it)
// where both peers give one figure, that is the expected one; where they differ, the row says so
// and expects openmpt's. A row of these songs is 6 ticks of 20 ms (speed 6, 125 beats a minute)
// unless the song sets others; `ticks` is the peers' length in song ticks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/song_runs.h"
#include "tests/support/tracker_songs.h"

namespace trombulato::testing {
namespace {

struct TimingRow {
  const char* song;
  uint64_t ticks;
  double seconds;
  const char* why;
};

// A tolerance of 3 ms: the tracker rules' ticks fall on the timer's 1000.15 interrupts a second,
// and the song's first tick, at 21 interrupts after the start as under the card rules, carries a
// fraction of an interrupt into the song's own tempo.
constexpr double kToleranceSeconds = 0.003;

const TimingRow kRows[] = {
    {"plain", 384, 7.680, "64 rows"},
    {"loop_basic", 528, 10.560, "E60 at row 0, E63 at row 7: rows 0-7 four times"},
    {"loop_without_start", 480, 9.600, "E62 without an E60: back to row 0 twice"},
    {"loop_nested_channels", 576, 11.520,
     "two channels' loops, one inside the other (0-15 twice, 4-7 three times in each pass)"},
    {"loop_nested_one_channel", 144, 2.880,
     "one channel's loops share one count: rows 4-15 for ever after the first pass, the song "
     "over at its first return to row 4 (xmp: 3.240)"},
    {"loop_last_row", 456, 9.120, "E60 at row 60, E63 on the last row: back within the pattern"},
    {"loop_two_channels_one_row", 624, 12.480,
     "E61 and E62 on one row, each counting on its own channel: six passes"},
    {"loop_start_after_end", 414, 8.280, "a second loop whose E60 follows the first loop's end"},
    {"loop_again_without_start", 78, 1.560,
     "a second E61 reuses the first loop's start and loops for ever (xmp: 1.920)"},
    {"loop_start_in_pattern_before", 2256, 45.120,
     "an E62 in pattern 1 jumps to pattern 0's E60 row, its count going on over the song's "
     "restart (xmp: 38.520)"},
    {"loop_and_break", 468, 9.360,
     "E62 and D10 on one row: the loop jumps twice, then the break (xmp: 15.840)"},
    {"delay", 402, 8.040, "EE3: row 5 lasts four row times"},
    {"delay_longest", 474, 9.480, "EEF: sixteen row times"},
    {"delay_with_note", 402, 8.040, "EE3 with a note in the same cell"},
    {"delay_two_channels", 408, 8.160,
     "EE2 and EE4 on one row: the later channel's counts (xmp adds them: 8.400)"},
    {"delay_last_row", 780, 15.600, "EE2 on the last row: the next pattern from its row 0"},
    {"delay_and_break", 366, 7.320,
     "EE2 and D10 on one row: the delay is spent at row 10, and the song goes on at row 11"},
    {"delay_and_jump", 810, 16.200,
     "EE2 and B02 on one row: the same at order 2's row 0 (xmp plays row 0: 16.320)"},
    {"delay_and_loop", 456, 9.120,
     "EE2 and E62 on one row: the delay is spent at the loop's start, which is then passed "
     "(xmp plays it: 9.360)"},
    {"delay_at_loop_start", 426, 8.520, "E60 and EE2 on one row, E61 below"},
    {"delay_and_speed", 213, 4.260,
     "EE2 and F03 on one row: all three row times at speed 3 (xmp: 4.380)"},
    {"delay_at_speed_1", 67, 1.340, "EE3 at speed 1: a tick a row time"},
    {"tempo_32", 384, 30.000, "F20: 78.125 ms a tick"},
    {"tempo_97", 384, 9.897, "F61: 25.773 ms a tick (both peers 9.896)"},
    {"tempo_112", 384, 8.571,
     "F70: 22.321 ms a tick (xmp 8.571; openmpt rounds each tick to whole samples at 48 kHz: "
     "8.568)"},
    {"tempo_125", 384, 7.680, "F7D: 20 ms a tick"},
    {"tempo_127", 384, 7.559,
     "F7F: 19.685 ms a tick (xmp 7.559; openmpt, in whole samples: 7.552)"},
    {"tempo_255", 384, 3.765, "FFF: 9.804 ms a tick (xmp 3.764; openmpt, in whole samples: 3.760)"},
    {"tempo_97_from_row_32", 384, 8.788, "F61 from row 32 on"},
    {"speed_0", 384, 7.680, "F00 changes nothing"},
    {"break_to_row_9", 780, 15.600, "D09: pattern 1 from row 9"},
    {"break_to_row_45", 564, 11.280, "D3F: decimal digits, the low one past 9 (row 45)"},
    {"break_to_row_63", 456, 9.120, "D63: pattern 1's last row"},
    {"break_past_last_row", 450, 9.000, "D64: row 64 is past the pattern, so row 0"},
    {"break_two_channels", 774, 15.480, "D20 and D10: the later channel's row"},
    {"jump_then_break", 774, 15.480, "B02, then D10 in a later channel: order 2 at row 10"},
    {"break_then_jump", 834, 16.680, "D10, then B02 in a later channel: order 2 at row 0"},
};

class TrackerTiming : public ::testing::TestWithParam<TimingRow> {};

TEST_P(TrackerTiming, LastsAsThePeersMeasureIt) {
  const TimingRow& row = GetParam();
  const SongLength length =
      MeasureSongLength(TrackerSongNamed(row.song), SongRuleSet::kTracker, 120);
  ASSERT_TRUE(length.loaded);
  ASSERT_TRUE(length.loops);
  EXPECT_EQ(length.ticks, row.ticks) << row.why;
  EXPECT_NEAR(length.seconds, row.seconds, kToleranceSeconds) << row.why;
}

INSTANTIATE_TEST_SUITE_P(Songs, TrackerTiming, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TimingRow>& info) {
                           return std::string(info.param.song);
                         });

// Under the card rules the same songs keep the card's timing: E6x and EEx do nothing and the tempo
// is whole ticks a second (F7F plays at 50 ticks a second, F70 at 44).
TEST(TrackerTiming, CardRulesIgnoreLoopsDelaysAndTheExactTempo) {
  for (const char* song : {"plain", "loop_basic", "delay", "delay_and_loop", "tempo_127"}) {
    const SongLength card = MeasureSongLength(TrackerSongNamed(song), SongRuleSet::kCard, 120);
    EXPECT_EQ(card.ticks, 384u) << song;
    EXPECT_NEAR(card.seconds, 7.680, kToleranceSeconds) << song;
  }
  const SongLength tempo =
      MeasureSongLength(TrackerSongNamed("tempo_112"), SongRuleSet::kCard, 120);
  EXPECT_NEAR(tempo.seconds, 384 / 44.0, kToleranceSeconds);
}

}  // namespace
}  // namespace trombulato::testing
