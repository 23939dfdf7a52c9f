/*
 * Plays hand-built patterns through the sequencer and checks what each row leaves in the channel
 * records and the song position. Song lays out a block in which each row carries its own row and
 * pattern number, so a test can tell from two parameters what was read; Cell and Sample then
 * overwrite single cells and sample entries. Song must run before those two, because it replaces
 * the whole player state and the block. Two tests go through ticks instead of calling RowStep, one
 * of them on the emulated timer.
 */
#include "engine/sequencer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/state/tables.h"
#include "engine/timer.h"
#include "platform/pc.h"
#include "platform/recording_bus.h"
#include "tests/support/null_dos.h"
#include "tests/support/quiet_machine.h"

namespace trombulato {
namespace {

constexpr uint16_t kPatternSegment = fakes::OneBlockDos::kSegment;
constexpr uint8_t kCommandNoAction = 0x08;  // 8xy does nothing at row start or per tick

// The song side of a player: pattern block, order list and sample table, set up directly.
class SequencerTest : public ::testing::Test {
 protected:
  SequencerTest() : player(bus, machine, dos) {}

  // `patterns` patterns of `channels` channels, every row marked: channel 0 carries the row and
  // channel 1 the pattern number as the parameter of a command that does nothing.
  void Song(uint16_t channels, int patterns, std::vector<uint8_t> order) {
    PlayerState& s = player.state;
    // Drops everything the last case left, so a loop can call Song once per case; values a test
    // sets beforehand are lost. The channel count has to follow at once, since Cell computes its
    // offsets from it.
    s = PlayerState{};
    s.channelCount = channels;
    s.patternSegment = kPatternSegment;
    // 64 rows of 4-byte cells make 256 bytes per channel, so a four-channel pattern takes 1024
    // bytes.
    dos.block.assign(size_t(patterns) * channels * 256, 0);
    for (int p = 0; p < patterns; ++p) {
      for (int r = 0; r < 64; ++r) {
        Cell(p, r, 0, 0, 0, kCommandNoAction, uint8_t(r));
        Cell(p, r, 1, 0, 0, kCommandNoAction, uint8_t(p));
      }
    }
    s.songLength = uint8_t(order.size());
    for (size_t i = 0; i < order.size(); ++i) s.orderTable[i] = order[i];
    // The reset above also zeroed the frequency table, and a note looks its pitch up there.
    BuildFreqTable(s);
    // Leaves row at 64 and the tick countdown at 1, so the first RowStep fetches the pattern at
    // order position 0 and the first SongTick already reads a row.
    ResetSongPosition(s);
  }
  void Cell(int pattern, int row, int channel, uint8_t sample, uint16_t period, uint8_t command,
            uint8_t parameter) {
    const uint16_t channels = player.state.channelCount;
    uint8_t* c = &dos.block[size_t(pattern) * channels * 256 + size_t(row) * channels * 4 +
                            size_t(channel) * 4];
    // The sample number is split over two bytes and the period keeps 12 bits: sample 18 (0x12),
    // period 428 (0x1AC) and command 0xC give 0x11, 0xAC, 0x2C.
    c[0] = uint8_t((sample & 0xF0) | ((period >> 8) & 0x0F));
    c[1] = uint8_t(period & 0xFF);
    c[2] = uint8_t(((sample & 0x0F) << 4) | (command & 0x0F));
    c[3] = parameter;
  }
  void Sample(int number, uint16_t length, uint16_t volume, uint16_t finetune, uint16_t loopStart,
              uint16_t loopLength, uint32_t address = 0x1000) {
    SampleInfo& info = player.state.sampleInfo;
    const int i = number - 1;
    info.sampleDramAddr[i] = address;
    info.sampleLength[i] = length;
    info.sampleVolume[i] = volume;
    info.sampleFinetune[i] = finetune;
    info.sampleLoopStart[i] = loopStart;
    info.sampleLoopLength[i] = loopLength;
  }
  // Runs the next row and gives the pattern it was read from (channel 1's mark).
  int NextRowsPattern() {
    RowStep(player);
    return player.state.channels[1].parameter;
  }
  // Reads one row of each of `count` fetches and gives their patterns.
  std::vector<int> Fetches(int count) {
    std::vector<int> patterns;
    for (int i = 0; i < count; ++i) {
      player.state.row = 64;  // as after the last row of a pattern
      patterns.push_back(NextRowsPattern());
    }
    return patterns;
  }
  ChannelState& Ch(int c) { return player.state.channels[c]; }

  RecordingBus bus;
  // The only memory is the pattern block, of exactly the patterns' size, so that a read past it
  // shows under AddressSanitizer.
  fakes::OneBlockDos dos;
  fakes::QuietMachine machine;
  // Declared last because it is built from bus, machine and dos, and members are constructed in
  // declaration order.
  Player player;
};

TEST_F(SequencerTest, PlaysAPatternsRowsInOrderThenFetchesTheNextPosition) {
  Song(4, 3, {2, 0});
  for (int r = 0; r < 64; ++r) {
    ASSERT_EQ(NextRowsPattern(), 2) << "row " << r;
    ASSERT_EQ(Ch(0).parameter, r);
  }
  EXPECT_EQ(player.state.row, 64);
  EXPECT_EQ(NextRowsPattern(), 0);
  EXPECT_EQ(Ch(0).parameter, 0);
  EXPECT_EQ(player.state.orderPos, 2);
  EXPECT_EQ(player.state.rowPointer, 16u);
  EXPECT_EQ(bus.log().size(), 0u) << "the sequencer never touches the card";
}

TEST_F(SequencerTest, OrderListWrapsToTheRestartPositionBelow120ElseToTheStart) {
  struct Case {
    const char* what;
    std::vector<uint8_t> order;
    uint8_t restartPos;
    std::vector<int> patterns;
  };
  // Three fetches bring the position to 3, the song length, so the fourth wraps. Restart 119 reads
  // pattern 4, moves to 120, is past the end again and returns to 119. With length 0 each fetch
  // wraps, so restart 2 gives pattern 3 throughout.
  const Case cases[] = {
      {"restart 1", {5, 1, 3}, 1, {5, 1, 3, 1, 3, 1}},
      {"restart 119", {5, 1, 3}, 119, {5, 1, 3, 4, 4, 4}},
      {"restart 120 counts as 0", {5, 1, 3}, 120, {5, 1, 3, 5, 1, 3}},
      {"restart 127 counts as 0", {5, 1, 3}, 127, {5, 1, 3, 5, 1, 3}},
      {"song length 0", {}, 2, {3, 3, 3}},
      {"song length 0, restart 127", {}, 127, {5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song(4, 6, c.order);
    // Positions the song does not play still hold patterns.
    player.state.orderTable[0] = 5;
    player.state.orderTable[2] = 3;
    player.state.orderTable[119] = 4;
    // The marks above overwrote positions 0 and 2, so the song's own entries go back on top; with
    // an empty order the marks stay.
    if (!c.order.empty()) {
      for (size_t i = 0; i < c.order.size(); ++i) player.state.orderTable[i] = c.order[i];
    }
    player.state.restartPos = c.restartPos;
    EXPECT_EQ(Fetches(int(c.patterns.size())), c.patterns);
  }
}

// Ten fetches use up the song, then position 100 gives pattern 7. That fetch moves on to 101,
// which is past length 10, so the next one wraps to 100 again.
TEST_F(SequencerTest, RestartPositionPastTheSongRepeatsThatPositionForEver) {
  Song(4, 8, {0, 1, 2, 3, 4, 5, 6, 0, 1, 2});
  player.state.orderTable[100] = 7;
  player.state.restartPos = 100;
  EXPECT_EQ(Fetches(14), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 7, 7, 7, 7}));
  EXPECT_EQ(player.state.orderPos, 101);
}

// The fetch after position 127 must wrap although 128 is still below the length of 200. The final
// position of 1 shows that the third pattern came from position 0, not from beyond the table.
TEST_F(SequencerTest, SongLengthAbove128PlaysTheWholeOrderTableThenWraps) {
  Song(4, 3, {});
  player.state.songLength = 200;
  player.state.orderTable[126] = 1;
  player.state.orderTable[127] = 2;
  player.state.restartPos = 0;
  player.state.orderPos = 126;
  EXPECT_EQ(Fetches(3), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(player.state.orderPos, 1);
}

TEST_F(SequencerTest, FetchStartsAtTheBreakRowAndConsumesIt) {
  Song(6, 2, {0, 1});
  player.state.breakRow = 10;
  EXPECT_EQ(NextRowsPattern(), 0);
  EXPECT_EQ(Ch(0).parameter, 10);
  // 10 rows of six 4-byte cells: 240 bytes in, then one row on.
  EXPECT_EQ(player.state.rowPointer, 240u + 24u);
  EXPECT_EQ(player.state.row, 11);
  EXPECT_EQ(player.state.breakRow, 0);
  player.state.breakRow = 10;
  player.state.row = 64;
  EXPECT_EQ(NextRowsPattern(), 1);
  EXPECT_EQ(player.state.rowPointer, 1536u + 240u + 24u);
}

TEST_F(SequencerTest, BreakPastTheLastRowReadsAnEmptyRowFromNoWhereThenFetches) {
  for (uint16_t breakRow : {uint16_t{64}, uint16_t{65}}) {
    SCOPED_TRACE(breakRow);
    // One pattern only: a row read at 64 or 65 would lie past the end of the block.
    Song(8, 1, {0, 0});
    Ch(0).volume = 33;
    // Gives channel 0 a command, a parameter and a period first, so the later checks can tell a
    // cleared command from a kept pitch.
    Cell(0, 0, 0, 0, 428, kCommandNoAction, 7);
    RowStep(player);
    ASSERT_EQ(Ch(0).period, 428);
    player.state.breakRow = breakRow;
    player.state.row = 64;
    RowStep(player);
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(Ch(c).command, 0);
      EXPECT_EQ(Ch(c).parameter, 0);
    }
    EXPECT_EQ(Ch(0).period, 428);
    EXPECT_EQ(Ch(0).volume, 33);
    // The counter goes on to 65 or 66, still at least 64, which is what makes the next RowStep
    // fetch.
    EXPECT_EQ(player.state.row, breakRow + 1);
    EXPECT_EQ(NextRowsPattern(), 0) << "the next row fetches again";
    EXPECT_EQ(Ch(0).parameter, 7);
    EXPECT_EQ(player.state.row, 1);
  }
}

TEST_F(SequencerTest, ARowLastsSpeedTicksAndTheFirstTickReadsIt) {
  struct Case {
    uint16_t speed;
    std::vector<int> rowAfterTick;
  };
  // The countdown starts at 1, so tick 1 reads a row and reloads the countdown with the speed; at
  // speed 6 the next reads come at ticks 7 and 13.
  const Case cases[] = {
      {6, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3}},
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},  // every tick is a row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Song(4, 1, {0});
    player.state.speed = c.speed;
    std::vector<int> rows;
    for (size_t tick = 0; tick < c.rowAfterTick.size(); ++tick) {
      SongTick(player);
      rows.push_back(player.state.row);
    }
    EXPECT_EQ(rows, c.rowAfterTick);
  }
}

TEST_F(SequencerTest, FirstRowIsReadAtTheFirstTickAfterInstallInVirtualTime) {
  EmulatedPc pc;
  Player live(pc.bus(), pc, dos);
  PlayerState& s = live.state;
  s.channelCount = 4;
  s.patternSegment = kPatternSegment;
  dos.block.assign(1024, 0);
  dos.block[3] = 0x5A;  // row 0, channel 0: command 0, parameter 0x5A
  dos.block[2] = kCommandNoAction;
  dos.block[16 + 2] = kCommandNoAction;  // row 1 marked 0x01
  dos.block[16 + 3] = 0x01;
  s.songLength = 1;
  BuildFreqTable(s);
  ResetSongPosition(s);
  TimerInstall(live);
  // A tick every 20 interrupts at 50 ticks a second; the first one is the 21st interrupt.
  std::vector<int> readAt;
  uint16_t lastRow = s.row;
  // Speed 6 at 20 interrupts a tick makes a row 120 interrupts long: row 0 is read at 21, row 1 at
  // 141. Stopping at 150 leaves out the third read at 261.
  while (s.msCounter < 150) {
    pc.RunInterrupts(1);
    if (s.row != lastRow) {
      readAt.push_back(int(s.msCounter));
      lastRow = s.row;
    }
  }
  TimerRemove(live);
  EXPECT_EQ(readAt, (std::vector<int>{21, 141}));
  EXPECT_EQ(s.channels[0].parameter, 0x01);
}

TEST_F(SequencerTest, SampleWithoutANoteTakesTheSampleAndLeavesThePitch) {
  Song(4, 1, {0});
  Sample(2, 3000, 70, 0, 0, 0, 0x4000);
  Ch(0).sampleNum = 5;
  Ch(0).period = 428;
  // 1234 differs from the table's 276 for period 428, so a reloaded pitch would show. Command 0 in
  // the cell matters too, as commands such as 8 do reload it.
  Ch(0).freqControl = 1234;
  Ch(0).volume = 10;
  Cell(0, 0, 0, 2, 0, 0, 0);
  RowStep(player);
  const ChannelState& ch = Ch(0);
  EXPECT_EQ(ch.trigger, kTriggerSampleChange);
  EXPECT_EQ(ch.sampleNum, 2);
  EXPECT_EQ(ch.prevSampleNum, 5);
  EXPECT_EQ(ch.prevVolume, 10);
  EXPECT_EQ(ch.volume, 63) << "a sample volume of 64 or more plays as 63";
  EXPECT_EQ(ch.dramStart, 0x4000u);
  EXPECT_EQ(ch.sampleEnd, 3000);
  EXPECT_EQ(ch.voiceMode, 0);
  EXPECT_EQ(ch.period, 428);
  EXPECT_EQ(ch.freqControl, 1234);
}

TEST_F(SequencerTest, LoopDecidesTheVoiceModeAndMayShortenTheSample) {
  struct Case {
    uint16_t length, loopStart, loopLength, sampleEnd, voiceMode;
  };
  const Case cases[] = {
      {1000, 200, 300, 500, 8},       // loop inside: the voice goes back at the loop's end
      {1000, 700, 300, 1000, 8},      // loop up to the end
      {1000, 900, 300, 1000, 8},      // loop past the end keeps the sample's end
      {1000, 0, 2, 1000, 0},          // a 2-byte loop plays once
      {1000, 0xFFF0, 0x20, 1000, 8},  // start + length wraps in 16 bits: still past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loopStart << "+" << c.loopLength);
    Song(4, 1, {0});
    Sample(1, c.length, 40, 0, c.loopStart, c.loopLength);
    Cell(0, 0, 0, 1, 428, 0, 0);
    RowStep(player);
    // The end is the smaller of the sample length and the loop's end: 200 + 300 gives 500. For
    // 0xFFF0 + 0x20 a 16-bit sum would be 0x10 and cut the sample to 16 bytes; 1000 shows that it
    // is not used.
    EXPECT_EQ(Ch(0).sampleEnd, c.sampleEnd);
    EXPECT_EQ(Ch(0).voiceMode, c.voiceMode);
    EXPECT_EQ(Ch(0).loopStart, c.loopStart);
    EXPECT_EQ(Ch(0).loopLength, c.loopLength);
  }
}

TEST_F(SequencerTest, NoteTakesThePeriodOfTheNewSamplesFinetuneAndStarts) {
  Song(4, 1, {0});
  Sample(1, 1000, 40, 8, 0, 0);     // finetune -8
  Sample(2, 1000, 40, 0xF3, 0, 0);  // a damaged byte: row 3 of the table
  Cell(0, 0, 0, 1, 856, 0, 0);
  Cell(0, 0, 1, 2, 428, 0, 0);
  Ch(0).vibratoPos = 9;
  RowStep(player);
  EXPECT_EQ(Ch(0).period, 907);
  EXPECT_EQ(Ch(0).portaTarget, 907);
  EXPECT_EQ(Ch(0).freqControl, player.state.freqTable[907]);
  EXPECT_EQ(Ch(0).trigger, kTriggerRestart);
  EXPECT_EQ(Ch(0).vibratoPos, 0);
  // Only the low four bits of 0xF3 count, giving row 3. The field holds a byte offset at 36
  // two-byte periods per row, so 3 * 72 = 216; period 428 is note 12 of the row.
  EXPECT_EQ(Ch(1).finetuneRow, 3 * 72);
  EXPECT_EQ(Ch(1).period, periodTable[3 * 36 + 12]);
}

TEST_F(SequencerTest, TonePortamentoNoteOnlySetsTheTarget) {
  for (uint8_t command : {uint8_t{3}, uint8_t{5}}) {
    for (uint8_t sample : {uint8_t{0}, uint8_t{1}}) {
      SCOPED_TRACE(testing::Message() << "command " << int{command} << " sample " << int{sample});
      Song(4, 1, {0});
      Sample(1, 1000, 50, 0, 0, 0);
      ChannelState& ch = Ch(0);
      ch.sampleNum = 1;
      ch.volume = 20;
      ch.vuLevel = 0;
      ch.period = 428;
      ch.freqControl = 999;
      ch.vibratoPos = 9;
      ch.trigger = kTriggerNone;
      Cell(0, 0, 0, sample, 214, command, 0);
      RowStep(player);
      EXPECT_EQ(ch.portaTarget, 214);
      // The note sets the level from the volume in force: the sample's 50 when the cell names one,
      // otherwise the channel's own 20.
      EXPECT_EQ(ch.vuLevel, sample ? 50 : 20);
      EXPECT_EQ(ch.period, 428);
      EXPECT_EQ(ch.freqControl, 999);
      EXPECT_EQ(ch.vibratoPos, 9);
      EXPECT_EQ(ch.trigger, sample ? kTriggerSampleChange : kTriggerNone);
    }
  }
}

TEST_F(SequencerTest, NoteDelayOfZeroStartsAtOnceOthersHoldTheNote) {
  for (uint8_t delay : {uint8_t{0}, uint8_t{1}, uint8_t{0xF}}) {
    SCOPED_TRACE(int{delay});
    Song(4, 1, {0});
    Ch(0).period = 428;
    Ch(0).freqControl = 999;
    // The high nibble 0xD makes command 0xE a note delay and the low nibble is its length: 0xD1
    // holds the note back, 0xD0 does not.
    Cell(0, 0, 0, 0, 214, 0x0E, uint8_t(0xD0 | delay));
    RowStep(player);
    EXPECT_EQ(Ch(0).portaTarget, 214);
    if (delay == 0) {
      EXPECT_EQ(Ch(0).trigger, kTriggerRestart);
      EXPECT_EQ(Ch(0).period, 214);
      EXPECT_EQ(Ch(0).freqControl, player.state.freqTable[214]);
    } else {
      EXPECT_EQ(Ch(0).trigger, kTriggerNone);
      EXPECT_EQ(Ch(0).period, 428);
      EXPECT_EQ(Ch(0).freqControl, 999);
    }
  }
}

TEST_F(SequencerTest, CommandsFrom7ExceptNoteCutAndDelayTakeBackAPitchOffset) {
  struct Case {
    uint8_t command, parameter;
    bool refresh;
  };
  // The cells hold no note, so the command alone decides. Command 0xE goes by its parameter's high
  // nibble: 0xC and 0xD leave the frequency alone, while 0 and 0xF reload it.
  const Case cases[] = {
      {0x0, 0x00, false}, {0x1, 0x00, false}, {0x4, 0x00, false}, {0x6, 0x00, false},
      {0x7, 0x00, true},  {0x8, 0x00, true},  {0xA, 0x01, true},  {0xC, 0x20, true},
      {0xE, 0xC3, false}, {0xE, 0xD3, false}, {0xE, 0x00, true},  {0xE, 0xF0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.command} << " " << int{c.parameter});
    Song(4, 1, {0});
    Ch(0).period = 428;
    Ch(0).freqControl = 999;  // a vibrato's offset
    Cell(0, 0, 0, 0, 0, c.command, c.parameter);
    RowStep(player);
    EXPECT_EQ(Ch(0).freqControl, c.refresh ? player.state.freqTable[428] : 999);
    EXPECT_EQ(Ch(0).command, c.command);
    EXPECT_EQ(Ch(0).parameter, c.parameter);
  }
}

TEST_F(SequencerTest, DamagedCellsPlayOnInsideTheTables) {
  Song(4, 1, {0});
  Sample(15, 1000, 30, 0, 0, 0);
  // Sample 16 gets a full entry, so only the sample count can turn it down.
  Sample(16, 1000, 30, 0, 0, 0);
  Ch(1).sampleNum = 3;
  Ch(2).sampleNum = 3;
  Cell(0, 0, 0, 0, 4095, 0, 0);  // a period past the note table: the lowest note
  Cell(0, 0, 1, 200, 0, 0, 0);   // a sample number past the sample table
  Cell(0, 0, 2, 16, 0, 0, 0);    // past a 15-sample module's samples
  Cell(0, 0, 3, 15, 0, 0, 0);
  // Set after Song, which restores the default of 31; at 15, sample 15 is the last one accepted.
  player.state.sampleCount = 15;
  RowStep(player);
  EXPECT_EQ(Ch(0).period, 856);
  EXPECT_EQ(Ch(0).trigger, kTriggerRestart);
  for (int c : {1, 2}) {
    EXPECT_EQ(Ch(c).sampleNum, 3);
    EXPECT_EQ(Ch(c).trigger, kTriggerNone);
  }
  EXPECT_EQ(Ch(3).sampleNum, 15);
  EXPECT_EQ(Ch(3).trigger, kTriggerSampleChange);
}

}  // namespace
}  // namespace trombulato
