// The row-start effects: each handler on a channel record, then whole rows read by the sequencer.

#include <gtest/gtest.h>

#include "engine/effects.h"
#include "engine/state/tables.h"
#include "engine/timer.h"
#include "tests/engine/effects_fixture.h"

namespace trombulato {
namespace {

using testing::EffectsRig;
using testing::kFinetuneNeg8;

void RowStart(EffectsRig& rig, ChannelState& ch, uint8_t command, uint8_t parameter) {
  testing::RunHandler(rig.player, ch, command, parameter, rowStartHandlers,
                      rowStartExtendedHandlers);
}

TEST(RowStartMemories, TonePortamentoSpeedInForce) {
  struct Case {
    uint16_t remembered;
    uint8_t parameter;
    uint16_t speed;
  };
  const Case cases[] = {
      {0x00, 0x00, 0x00},  // 300 with nothing remembered: speed 0
      {0x10, 0x00, 0x10},  // 300 goes on with the remembered speed
      {0x10, 0x08, 0x08},
      {0x00, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.portaSpeed = c.remembered;
    RowStart(rig, ch, 0x3, c.parameter);
    EXPECT_EQ(ch.portaSpeed, c.speed) << int(c.parameter);
    EXPECT_EQ(ch.parameter, c.speed) << int(c.parameter);
  }
}

TEST(RowStartMemories, VibratoNibblesKeepTheirOwnMemory) {
  struct Case {
    uint8_t parameter;
    uint8_t depth, speed, inForce;
  };
  // Remembered: depth 3, speed 5 (kept as 0x50).
  const Case cases[] = {
      {0x70, 3, 0x70, 0x73},  // 4x0: new speed, remembered depth
      {0x09, 9, 0x50, 0x59},  // 40y: new depth, remembered speed
      {0x00, 3, 0x50, 0x53},  // 400: both remembered
      {0xAC, 12, 0xA0, 0xAC},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.vibratoDepth = 3;
    ch.vibratoSpeed = 0x50;
    RowStart(rig, ch, 0x4, c.parameter);
    EXPECT_EQ(ch.vibratoDepth, c.depth) << int(c.parameter);
    EXPECT_EQ(ch.vibratoSpeed, c.speed) << int(c.parameter);
    EXPECT_EQ(ch.parameter, c.inForce) << int(c.parameter);
  }
}

TEST(RowStartOnce, SampleOffsetStaysBeforeSampleEnd) {
  struct Case {
    uint16_t sampleEnd;
    uint8_t parameter;
    uint16_t offset;
  };
  const Case cases[] = {
      {0x1000, 0x05, 0x0500},
      {0x1000, 0x0F, 0x0F00},
      {0x1000, 0x10, 0x0FFF},  // at the end: its last byte
      {0x1000, 0xFF, 0x0FFF},  // beyond it
      {0x1000, 0x00, 0x0000},  // 900: no offset
      {0xFFFF, 0xFF, 0xFF00},
      {0x0000, 0x05, 0x0000},  // no sample data: no last byte to fall back on, so no offset
      {0x0001, 0x01, 0x0000},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.sampleEnd = c.sampleEnd;
    ch.startOffset = 0x1234;
    RowStart(rig, ch, 0x9, c.parameter);
    EXPECT_EQ(ch.startOffset, c.offset) << c.sampleEnd << " " << int(c.parameter);
  }
}

TEST(RowStartOnce, SetVolumeClamps) {
  const std::pair<uint8_t, uint16_t> cases[] = {{0x40, 63}, {0x7F, 63}, {0x3F, 63},
                                                {0x00, 0},  {0x20, 32}, {0xFF, 63}};
  for (const auto& [parameter, volume] : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.volume = 10;
    RowStart(rig, ch, 0xC, parameter);
    EXPECT_EQ(ch.volume, volume) << int(parameter);
  }
}

TEST(RowStartOnce, FineVolumeStopsAtTheLimits) {
  struct Case {
    uint8_t parameter;
    uint16_t before, after;
  };
  const Case cases[] = {
      {0xAF, 60, 63}, {0xA3, 60, 63}, {0xA2, 60, 62}, {0xA0, 63, 63},
      {0xBF, 5, 0},   {0xB5, 5, 0},   {0xB4, 5, 1},   {0xB1, 0, 0},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.volume = c.before;
    RowStart(rig, ch, 0xE, c.parameter);
    EXPECT_EQ(ch.volume, c.after) << std::hex << int(c.parameter) << " on " << c.before;
  }
}

TEST(RowStartOnce, FineSlidesStayInsideTheChannelsRow) {
  struct Case {
    uint16_t finetuneRow, period;
    uint8_t parameter;
    uint16_t after;
  };
  const Case cases[] = {
      {0, 428, 0x11, 427},
      {0, 428, 0x21, 429},
      {0, 0, 0x11, 113},  // after a cut: the row's smallest period, not a wrap
      {0, 0, 0x1F, 113},
      {0, 115, 0x13, 113},
      {0, 116, 0x13, 113},
      {0, 117, 0x13, 114},
      {0, 850, 0x2F, 856},
      {0, 856, 0x21, 856},
      {kFinetuneNeg8, 0, 0x11, 120},  // the row of finetune -8 ends at 120
      {kFinetuneNeg8, 900, 0x2F, 907},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.finetuneRow = c.finetuneRow;
    ch.period = c.period;
    ch.freqControl = 0x1111;
    RowStart(rig, ch, 0xE, c.parameter);
    EXPECT_EQ(ch.period, c.after) << std::hex << int(c.parameter) << " on " << std::dec << c.period;
    EXPECT_EQ(ch.freqControl, 0x1111) << "a fine slide is heard only from a later refresh";
  }
}

TEST(RowStartOnce, ArpeggioPeriodsCappedAtTheHighestNote) {
  struct Case {
    uint16_t finetuneRow, period;
    uint8_t parameter;
    uint16_t a0, a1, a2;
  };
  const Case cases[] = {
      {0, 428, 0x37, 428, 360, 285},              // note 12, +3, +7
      {0, 151, 0xFF, 151, 113, 113},              // note 30: both steps pass note 35
      {0, 135, 0x24, 135, 120, 113},              // note 32: +2 is note 34, +4 caps at 35
      {0, 430, 0x00, 453, 453, 453},              // between notes: the lower note (11)
      {0, 0, 0x12, 113, 113, 113},                // period 0 reads as note 35
      {kFinetuneNeg8, 907, 0x01, 907, 907, 856},  // above 856: the lowest note
      {kFinetuneNeg8, 4000, 0x10, 907, 856, 907},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.finetuneRow = c.finetuneRow;
    ch.period = c.period;
    ch.freqControl = 0x2222;
    RowStart(rig, ch, 0x0, c.parameter);
    EXPECT_EQ(ch.arpPeriod[0], c.a0) << c.period << " " << std::hex << int(c.parameter);
    EXPECT_EQ(ch.arpPeriod[1], c.a1) << c.period << " " << std::hex << int(c.parameter);
    EXPECT_EQ(ch.arpPeriod[2], c.a2) << c.period << " " << std::hex << int(c.parameter);
    EXPECT_EQ(ch.period, c.period);
    EXPECT_EQ(ch.freqControl, 0x2222);
  }
}

TEST(RowStartSong, PatternBreakReadsTwoDigits) {
  struct Case {
    uint8_t parameter;
    uint16_t breakRow;
  };
  const Case cases[] = {{0x00, 0},  {0x09, 9},  {0x10, 10}, {0x1A, 20}, {0x5E, 64},
                        {0x5F, 65}, {0x63, 63}, {0x64, 63}, {0x99, 63}, {0xFF, 63}};
  for (const Case& c : cases) {
    EffectsRig rig;
    rig.state().row = 12;
    rig.state().orderPos = 2;
    RowStart(rig, rig.ch(0), 0xD, c.parameter);
    EXPECT_EQ(rig.state().row, 63);
    EXPECT_EQ(rig.state().breakRow, c.breakRow) << std::hex << int(c.parameter);
    EXPECT_EQ(rig.state().orderPos, 2);
  }
  for (int parameter = 0x64; parameter <= 0xFF; ++parameter) {
    EffectsRig rig;
    RowStart(rig, rig.ch(0), 0xD, static_cast<uint8_t>(parameter));
    EXPECT_EQ(rig.state().breakRow, 63) << std::hex << parameter;
  }
}

TEST(RowStartSong, SpeedAndTempo) {
  struct Case {
    uint8_t parameter;
    uint16_t speed, countdown;
    uint32_t phaseStep;
  };
  constexpr uint32_t kBefore = 0x0CCCCCCC;  // 50 ticks a second
  const Case cases[] = {
      {0x00, 6, 4, kBefore},  // F00: nothing, the song does not stop
      {0x01, 1, 1, kBefore},    {0x1F, 31, 31, kBefore},
      {0x20, 6, 4, 0x03126E97},  // 12 ticks a second
      {0x7D, 6, 4, 0x0CCCCCCC}, {0x7E, 6, 4, 0x0CCCCCCC},
      {0x7F, 6, 4, 0x0CCCCCCC}, {0xFF, 6, 4, 0x1A1CAC08},  // 102 ticks a second
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    PlayerState& s = rig.state();
    s.speed = 6;
    s.tickCountdown = 4;
    s.phaseStep = kBefore;
    s.phaseAcc = 0x12345678;
    RowStart(rig, rig.ch(0), 0xF, c.parameter);
    EXPECT_EQ(s.speed, c.speed) << std::hex << int(c.parameter);
    EXPECT_EQ(s.tickCountdown, c.countdown) << std::hex << int(c.parameter);
    EXPECT_EQ(s.phaseStep, c.phaseStep) << std::hex << int(c.parameter);
    EXPECT_EQ(s.phaseAcc, 0x12345678u);
  }
}

TEST(RowStartSong, NoActionCommandsLeaveEverythingAlone) {
  struct Where {
    uint8_t command, parameter;
  };
  const Where cases[] = {{0x1, 0x12}, {0x2, 0x34}, {0x5, 0x56}, {0x6, 0x78}, {0x7, 0x9A},
                         {0x8, 0xBC}, {0xA, 0xDE}, {0xE, 0x05}, {0xE, 0x3F}, {0xE, 0x8F},
                         {0xE, 0x93}, {0xE, 0xC2}, {0xE, 0xD2}, {0xE, 0xEF}, {0xE, 0xFF}};
  for (const Where& w : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.period = 428;
    ch.volume = 40;
    ch.freqControl = 276;
    ch.portaSpeed = 7;
    ch.vibratoDepth = 2;
    ch.arpPeriod[1] = 99;
    RowStart(rig, ch, w.command, w.parameter);
    const ChannelState& after = rig.ch(0);
    EXPECT_EQ(after.period, 428);
    EXPECT_EQ(after.volume, 40);
    EXPECT_EQ(after.freqControl, 276);
    EXPECT_EQ(after.portaSpeed, 7);
    EXPECT_EQ(after.vibratoDepth, 2);
    EXPECT_EQ(after.arpPeriod[1], 99);
    EXPECT_EQ(after.parameter, w.parameter) << std::hex << int(w.command) << int(w.parameter);
    EXPECT_EQ(rig.state().row, 64);
    EXPECT_EQ(rig.state().speed, 6);
  }
}

// Through the sequencer: rows read from a pattern block, one song tick at a time.

TEST(RowStartThroughRows, JumpAndBreakInEitherChannelOrder) {
  for (const bool jumpFirst : {true, false}) {
    EffectsRig rig(4, 8);
    rig.state().speed = 1;
    rig.Cell(0, 0, jumpFirst ? 0 : 2, 0, 0, 0xB, 0x05);
    rig.Cell(0, 0, jumpFirst ? 2 : 0, 0, 0, 0xD, 0x10);
    rig.Cell(5, 10, 1, 0, 0, 0xC, 0x21);  // marks the row the song must reach
    rig.Ticks(2);  // row 0 of order 0, then the row the jump and the break lead to
    EXPECT_EQ(rig.state().orderPos, 6) << jumpFirst;
    EXPECT_EQ(rig.state().row, 11) << jumpFirst;
    EXPECT_EQ(rig.ch(1).volume, 0x21) << jumpFirst;
  }
}

TEST(RowStartThroughRows, JumpBeyondTheSongGoesToItsRestart) {
  struct Case {
    uint8_t jump, restart;
    uint16_t pattern;
  };
  // Song of 4 positions with patterns 3, 2, 1, 0.
  const Case cases[] = {{0x04, 1, 2}, {0xFF, 2, 1}, {0x04, 120, 3}, {0x10, 127, 3}, {0x03, 1, 0}};
  for (const Case& c : cases) {
    EffectsRig rig(4, 4);
    PlayerState& s = rig.state();
    for (int i = 0; i < 4; ++i) s.orderTable[i] = static_cast<uint8_t>(3 - i);
    s.restartPos = c.restart;
    s.speed = 1;
    rig.Cell(3, 1, 0, 0, 0, 0xB, c.jump);
    for (int pattern = 0; pattern < 4; ++pattern) rig.Cell(pattern, 0, 3, 0, 0, 0xC, pattern);
    rig.Ticks(3);  // row 0, the jump in row 1, row 0 of the pattern it leads to
    EXPECT_EQ(rig.ch(3).volume, c.pattern) << int(c.jump) << " restart " << int(c.restart);
    EXPECT_EQ(s.row, 1);
  }
}

TEST(RowStartThroughRows, SampleOffsetOnALoopingSampleIsBoundByTheLoopEnd) {
  EffectsRig rig;
  // 8 KB sample looping over 0x100..0x400: it ends at the loop's end.
  rig.Sample(1, 0x2000, 40, 0, 0x100, 0x300);
  rig.Sample(2, 0x2000, 40);
  rig.Cell(0, 0, 0, 1, 428, 0x9, 0x05);
  rig.Cell(0, 0, 1, 2, 428, 0x9, 0x05);
  rig.Cell(0, 0, 2, 1, 428, 0x9, 0x03);
  rig.Tick();
  EXPECT_EQ(rig.ch(0).sampleEnd, 0x400);
  EXPECT_EQ(rig.ch(0).startOffset, 0x3FF);
  EXPECT_EQ(rig.ch(1).startOffset, 0x500);
  EXPECT_EQ(rig.ch(2).startOffset, 0x300);
}

TEST(RowStartThroughRows, ArpeggioWorksOnTheNoteOfItsOwnCell) {
  EffectsRig rig;
  rig.Sample(1, 100, 40, 8);  // finetune -8
  rig.Cell(0, 0, 0, 1, 856, 0x0, 0x47);
  rig.Tick();
  // 856 is note 0 at finetune 0, so note 0 of the -8 row: 907, +4, +7
  EXPECT_EQ(rig.ch(0).period, 907);
  EXPECT_EQ(rig.ch(0).arpPeriod[0], 907);
  EXPECT_EQ(rig.ch(0).arpPeriod[1], 720);
  EXPECT_EQ(rig.ch(0).arpPeriod[2], 604);
}

TEST(RowStartThroughRows, TwoFineSlidesAreHeardOneRowLate) {
  EffectsRig rig;
  rig.state().speed = 1;
  rig.Sample(1, 100, 40);
  rig.Cell(0, 0, 0, 1, 428, 0xE, 0x11);
  rig.Cell(0, 1, 0, 0, 0, 0xE, 0x11);
  rig.Cell(0, 2, 0, 0, 0, 0x0, 0x00);
  rig.Cell(0, 3, 0, 0, 0, 0x7, 0x00);  // no action, but refreshes the frequency
  struct Expect {
    uint16_t period, freqControl;
  };
  const Expect rows[] = {
      {427, 276}, {426, rig.Freq(427)}, {426, rig.Freq(427)}, {426, rig.Freq(426)}};
  rig.state().tickCountdown = 1;
  for (int r = 0; r < 4; ++r) {
    rig.Tick();
    EXPECT_EQ(rig.ch(0).period, rows[r].period) << "row " << r;
    EXPECT_EQ(rig.ch(0).freqControl, rows[r].freqControl) << "row " << r;
  }
}

TEST(RowStartThroughRows, SpeedActsOnItsOwnRow) {
  struct Case {
    uint8_t parameter;
    int ticksToSecondRow;
  };
  const Case cases[] = {{0x00, 6}, {0x01, 1}, {0x03, 3}, {0x1F, 31}, {0x20, 6}};
  for (const Case& c : cases) {
    EffectsRig rig;
    rig.Cell(0, 0, 0, 0, 0, 0xF, c.parameter);
    rig.Tick();
    ASSERT_EQ(rig.state().row, 1);
    int ticks = 0;
    while (rig.state().row == 1 && ticks < 40) {
      rig.Tick();
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticksToSecondRow) << std::hex << int(c.parameter);
  }
}

// In virtual time: the timer service installed, its interrupts delivered by the emulated PC.
TEST(RowStartThroughRows, TempoSetsTheSongTicksOfASecond) {
  struct Case {
    uint8_t parameter;
    int ticksPerSecond;
  };
  const Case cases[] = {{0x20, 12}, {0x7D, 50}, {0x96, 60}, {0xFF, 102}};
  for (const Case& c : cases) {
    EffectsRig rig;
    rig.Cell(0, 0, 0, 0, 0, 0xF, c.parameter);
    TimerInstall(rig.player);
    // The first tick (the 21st interrupt) reads the row and sets the tempo.
    rig.pc.RunInterrupts(21);
    ASSERT_EQ(rig.state().row, 1);
    int ticks = 0;
    uint16_t countdown = rig.state().tickCountdown;
    for (int i = 0; i < 1000; ++i) {
      rig.pc.RunInterrupts(1);
      if (rig.state().tickCountdown != countdown) ++ticks;
      countdown = rig.state().tickCountdown;
    }
    TimerRemove(rig.player);
    // 1000 interrupts are one second of the service's clock; the tick that falls on the
    // boundary may land on either side.
    EXPECT_GE(ticks, c.ticksPerSecond) << std::hex << int(c.parameter);
    EXPECT_LE(ticks, c.ticksPerSecond + 1) << std::hex << int(c.parameter);
  }
}

}  // namespace
}  // namespace trombulato
