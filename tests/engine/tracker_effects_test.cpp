// The tracker rules tick by tick, against what the peers play on the same songs
// (tests/support/tracker_songs.h): bench/peer-figures renders each song through libopenmpt 0.6.9
// and libxmp 4.5.0 (48 kHz, no interpolation) and measures every 20 ms tick of channel 0, its
// period from the zero crossings and its level as a volume. The measured periods come within one
// unit of the ones below, which are the ones the rules compute; a volume that openmpt ramps over a
// tick reads there as the ramp's middle, and xmp's read as the values below. Where the peers
// differ, the comment says so and the row follows openmpt.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state/tables.h"
#include "tests/support/song_runs.h"
#include "tests/support/tracker_songs.h"

namespace trombulato::testing {
namespace {

std::vector<TickRecord> Play(const std::string& song, int ticks,
                             SongRuleSet rules = SongRuleSet::kTracker) {
  std::vector<TickRecord> records = RecordTicks(TrackerSongNamed(song), rules, ticks);
  EXPECT_EQ(records.size(), size_t(ticks)) << song;
  return records;
}

uint16_t FreqOfPeriod(uint16_t period) {
  PlayerState s;
  BuildFreqTable(s);
  return s.freqTable[period];
}

// Channel 0's frequency tick by tick, as the periods it plays.
void ExpectPeriods(const std::string& song, const std::vector<uint16_t>& periods) {
  const std::vector<TickRecord> ticks = Play(song, int(periods.size()));
  for (size_t k = 0; k < ticks.size(); ++k) {
    EXPECT_EQ(ticks[k].channels[0].freqControl, FreqOfPeriod(periods[k]))
        << song << ", tick " << k << ": period " << periods[k];
  }
}

void ExpectVolumes(const std::string& song, const std::vector<uint16_t>& volumes) {
  const std::vector<TickRecord> ticks = Play(song, int(volumes.size()));
  for (size_t k = 0; k < ticks.size(); ++k) {
    EXPECT_EQ(ticks[k].channels[0].volume, volumes[k]) << song << ", tick " << k;
  }
}

std::vector<uint16_t> Repeat(uint16_t value, int n) {
  return std::vector<uint16_t>(n, value);
}

std::vector<uint16_t> Join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 448 on rows 1-4: the first tick of each row plays the note itself; on the others the sine's
// value at the phase, then the phase moves on by 16; the first half lengthens the period (both
// peers: 428 428 433.4 439.2 442.5 443.8 on row 1).
TEST(TrackerVibrato, FallsFirstAndComesBackToTheNoteAtEveryRow) {
  ExpectPeriods("vibrato", Join({Repeat(428, 6),
                                 {428, 428, 434, 439, 442, 443},
                                 {428, 442, 439, 434, 428, 422},
                                 {428, 417, 414, 413, 414, 417},
                                 {428, 422, 428, 434, 439, 442},
                                 Repeat(428, 6)}));
}

// E41: the ramp, rising through the first half of the period and falling back from the top of
// the second (openmpt; xmp runs it the other way: 443.2 440.5 ... on row 1).
TEST(TrackerVibrato, RampWave) {
  ExpectPeriods("vibrato_ramp", Join({Repeat(428, 6),
                                      {428, 428, 430, 432, 434, 436},
                                      {428, 438, 440, 442, 413, 415},
                                      {428, 417, 419, 421, 423, 425},
                                      {428, 427, 428, 430, 432, 434}}));
}

// E42: the square, a full depth up and down (both peers).
TEST(TrackerVibrato, SquareWave) {
  ExpectPeriods("vibrato_square", Join({Repeat(428, 6),
                                        {428, 443, 443, 443, 443, 443},
                                        {428, 443, 443, 443, 413, 413},
                                        {428, 413, 413, 413, 413, 413},
                                        {428, 413, 443, 443, 443, 443}}));
}

// A new note starts the phase again (both peers); after E44 it keeps it (openmpt; xmp starts it
// again).
TEST(TrackerVibrato, NoteStartsThePhaseUnlessTheWaveKeepsIt) {
  ExpectPeriods("vibrato_new_note", Join({{428, 428, 434, 439, 442, 443},
                                          {428, 442, 439, 434, 428, 422},
                                          {428, 428, 434, 439, 442, 443}}));
  ExpectPeriods("vibrato_keeps_phase", Join({Repeat(428, 6),
                                             {428, 428, 434, 439, 442, 443},
                                             {428, 442, 439, 434, 428, 422},
                                             {428, 417, 414, 413, 414, 417}}));
}

// 047: the note, 4 and 7 semitones up, from each row's first tick; the row without it plays the
// note (both peers: 428.0 338.8 284.7 ...).
TEST(TrackerArpeggio, StartsEveryRowOnTheNoteAndLeavesItThere) {
  const std::vector<uint16_t> arp = {428, 339, 285, 428, 339, 285};
  ExpectPeriods("arpeggio", Join({arp, arp, Repeat(428, 6), arp, Repeat(428, 6)}));
}

// Under the card rules the same rows keep the arpeggio's last step into the rows after it.
TEST(TrackerArpeggio, CardRulesKeepTheLastStep) {
  const std::vector<TickRecord> ticks = Play("arpeggio", 13, SongRuleSet::kCard);
  EXPECT_EQ(ticks[6].channels[0].freqControl, FreqOfPeriod(285));  // row 1 starts where row 0 ended
  EXPECT_EQ(ticks[12].channels[0].freqControl, FreqOfPeriod(285));  // and so does the empty row 2
}

// 748 on a volume of 32: the sine's value * 8 / 64 added in the first half, taken off in the
// second, from each row's second tick; the rows after it play the channel's own volume (xmp
// reads 32 32 44 54 61 63 on row 1; openmpt ramps to the same values).
TEST(TrackerTremolo, SwingsTheVolumeAndComesBack) {
  ExpectVolumes("tremolo", Join({Repeat(32, 6),
                                 {32, 32, 44, 54, 61, 63},
                                 {32, 61, 54, 44, 32, 20},
                                 {32, 10, 3, 1, 3, 10},
                                 {32, 20, 32, 44, 54, 61},
                                 Repeat(32, 6)}));
}

// E71: the ramp, whose second half, as the trackers have it, follows the vibrato's phase (0 here,
// so it never falls back): openmpt's ramps read 34 38 42 46 on row 1, 46.3 29.9 as row 2 ends
// (xmp plays another ramp: 63 59 55 51 47).
TEST(TrackerTremolo, RampWaveFollowsTheVibratoPhase) {
  ExpectVolumes("tremolo_ramp", Join({Repeat(32, 6),
                                      {32, 32, 36, 40, 44, 48},
                                      {32, 52, 56, 60, 32, 28},
                                      {32, 24, 20, 16, 12, 8},
                                      {32, 4, 32, 36, 40, 44}}));
}

// E72: the square (both peers: 63 up, 1 down).
TEST(TrackerTremolo, SquareWave) {
  ExpectVolumes("tremolo_square", Join({Repeat(32, 6),
                                        {32, 63, 63, 63, 63, 63},
                                        {32, 63, 63, 63, 1, 1},
                                        {32, 1, 1, 1, 1, 1},
                                        {32, 1, 63, 63, 63, 63}}));
}

// E31, then C-3 with 308: the slide's period sounds as the nearest note above it in pitch, but for
// each row's first tick (openmpt: 403.4 403.9 403.9 380.8 380.8 and 387.8; xmp rounds to the
// nearest note and plays the first tick in semitones too).
TEST(TrackerGlissando, SlidesInSemitones) {
  ExpectPeriods("glissando", Join({Repeat(428, 6),
                                   {428, 404, 404, 404, 381, 381},
                                   {388, 360, 360, 360, 339, 339},
                                   {348, 339, 320, 320, 302, 302},
                                   {308, 285, 285, 269, 269, 254},
                                   {268, 254, 240, 240, 226, 226}}));
}

// E57 with the note plays it at +7; a sample number takes the sample's finetune back; E5F alone
// sets -1 for the next note without a sample number (both peers: 407, 428, 431 and 428 again).
TEST(TrackerFinetune, SetsTheChannelsFinetune) {
  ExpectPeriods("finetune",
                Join({Repeat(407, 12), Repeat(428, 12), Repeat(431, 6), Repeat(428, 6)}));
}

// 621, 612, A21 and 521 on a volume of 32: x wins over y in all of them, as in Axy (both peers;
// they stop at 64, the card rules' volumes at 63).
TEST(TrackerSlides, VolumeSlidesOfFiveAndSixAreAxy) {
  ExpectVolumes("slides", Join({Repeat(32, 6),
                                {32, 34, 36, 38, 40, 42},
                                {42, 43, 44, 45, 46, 47},
                                {47, 49, 51, 53, 55, 57},
                                {57, 59, 61, 63, 63, 63}}));
}

// EC2 silences the note at its tick 2, EC0 at once; a note with its sample sounds again (both
// peers).
TEST(TrackerNoteCut, SilencesTheChannel) {
  ExpectVolumes(
      "note_cut",
      Join({Repeat(32, 6), {32, 32, 0, 0, 0, 0}, Repeat(32, 6), Repeat(0, 6), Repeat(32, 6)}));
}

// E93 restarts the note at ticks 3 of the row, and at its first tick when the row has no note
// (openmpt; xmp only at tick 3); E90 does nothing.
TEST(TrackerRetrigger, RestartsFromTheRowsFirstTickWithoutANote) {
  const std::vector<TickRecord> ticks = Play("retrigger", 24);
  std::vector<int> restarts;
  for (size_t k = 0; k < ticks.size(); ++k) {
    if (ticks[k].channels[0].trigger == kTriggerRestart) restarts.push_back(int(k));
  }
  EXPECT_EQ(restarts, (std::vector<int>{0, 6, 9, 12, 15}));
}

// 902 starts the note at byte 512; 900 with the next note starts it there again, a note without
// an offset at 0 (both peers: the rows start at -100, -100 and +100).
TEST(TrackerSampleOffset, NineHundredTakesTheLastOffset) {
  const std::vector<TickRecord> ticks = Play("offset_memory", 25);
  EXPECT_EQ(ticks[0].channels[0].startOffset, 512);
  EXPECT_EQ(ticks[12].channels[0].startOffset, 512);
  EXPECT_EQ(ticks[24].channels[0].startOffset, 0);
  EXPECT_EQ(ticks[24].channels[0].trigger, kTriggerRestart);
}

// EE1 on channel 1 repeats row 1: the repeat's first tick, like a row's, runs no effect and plays
// the note itself (both peers: the A04 slide holds at 20 on that tick, and the arpeggio starts
// again from the note).
TEST(TrackerPatternDelay, RepeatStartsLikeARow) {
  ExpectVolumes("delay_volume_slide",
                Join({Repeat(40, 6), {40, 36, 32, 28, 24, 20}, {20, 16, 12, 8, 4, 0}}));
  const std::vector<uint16_t> arp = {428, 339, 285, 428, 339, 285};
  ExpectPeriods("delay_arpeggio", Join({Repeat(428, 6), arp, arp, Repeat(428, 6)}));
}

// 8xx from 00 (left) to FF (right) and E8x from 0 to F: openmpt plays 8xx as 256 pans, where 840
// sounds 0.176 left and 0.059 right, and E8x as x * 17 (xmp plays E8x alike and ignores 8xx). The
// card has 16 pans: 8xx goes to the nearest.
TEST(TrackerPans, EightAndE8SetTheChannelsPan) {
  const std::vector<TickRecord> ticks = Play("pans", 60);
  const uint8_t expected[10] = {0, 4, 8, 11, 15, 0, 4, 8, 12, 15};
  for (int row = 0; row < 10; ++row) EXPECT_EQ(ticks[row * 6].pans[0], expected[row]) << row;
}

// Left, right, right, left, and on for 6 and 8 channels (libxmp plays these hard; libopenmpt and
// the xmp program at three to one).
TEST(TrackerPans, StartAsTheAmigasPans) {
  for (const char* song : {"pans_4_channels", "pans_6_channels", "pans_8_channels"}) {
    const std::vector<TickRecord> ticks = Play(song, 1);
    const uint8_t expected[8] = {0, 15, 15, 0, 0, 15, 15, 0};
    for (int c = 0; c < kChannelRecords; ++c) EXPECT_EQ(ticks[0].pans[c], expected[c]) << song;
  }
}

}  // namespace
}  // namespace trombulato::testing
