// The per-tick effects: EffectStep's order of steps, each handler on a channel record, and whole
// rows read by the sequencer and played tick by tick.

#include <gtest/gtest.h>

#include <vector>

#include "engine/effects.h"
#include "engine/sequencer.h"
#include "engine/state/tables.h"
#include "tests/engine/effects_fixture.h"

namespace trombulato {
namespace {

using testing::EffectsRig;
using testing::kFinetuneNeg8;

// Runs one per-tick handler as EffectStep does, with the channel's tick already moved on.
void OnTick(EffectsRig& rig, ChannelState& ch, uint8_t command, uint8_t parameter) {
  testing::RunHandler(rig.player, ch, command, parameter, tickHandlers, tickExtendedHandlers);
}

// Plays `ticks` song ticks and keeps channel c's record after each. The trigger is cleared after
// each tick as the voice pass does, so each snapshot shows only what that tick asked for.
std::vector<ChannelState> Trace(EffectsRig& rig, int ticks, int c = 0) {
  std::vector<ChannelState> trace;
  for (int i = 0; i < ticks; ++i) {
    rig.Tick();
    trace.push_back(rig.ch(c));
    rig.ch(c).trigger = kTriggerNone;
  }
  return trace;
}

TEST(EffectStepOrder, CountersMoveForEveryChannelHandlersOnlyForAnEffect) {
  EffectsRig rig(6);
  PlayerState& s = rig.state();
  for (int c = 0; c < kChannelRecords; ++c) {
    ChannelState& ch = s.channels[c];
    ch.volume = 20;
    ch.prevVolume = 7;
    ch.freqControl = 0x1234;
    ch.arpPeriod[1] = 428;
    ch.arpPeriod[2] = 428;
  }
  s.channels[1].command = 0xA;  // A10 raises the volume
  s.channels[1].parameter = 0x10;
  s.channels[2].parameter = 0x47;  // 047: an arpeggio with a parameter runs
  s.channels[3].command = 0x8;     // 800: a command of its own, no action
  const uint16_t phases[] = {2, 4, 0, 2, 4, 0, 2};
  for (int t = 1; t <= 7; ++t) {
    EffectStep(rig.player);
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(s.channels[c].tick, t) << c;
      EXPECT_EQ(s.channels[c].arpPhase, phases[t - 1]) << c;
    }
    EXPECT_EQ(s.channels[1].prevVolume, 20 + t - 1) << "the volume before this tick's slide";
    EXPECT_EQ(s.channels[1].volume, 20 + t);
  }
  EXPECT_EQ(s.channels[0].freqControl, 0x1234) << "000 runs no handler";
  EXPECT_EQ(s.channels[0].prevVolume, 20);
  EXPECT_NE(s.channels[2].freqControl, 0x1234);
  for (int c = 6; c < kChannelRecords; ++c) {
    EXPECT_EQ(s.channels[c].tick, 0) << "beyond channelCount";
    EXPECT_EQ(s.channels[c].prevVolume, 7);
  }
}

TEST(TickPitch, PortamentoUpStopsAtTheHighestNote) {
  struct Case {
    uint16_t finetuneRow, period;
    uint8_t speed;
    uint16_t after;
  };
  const Case cases[] = {
      {0, 428, 0x10, 412}, {0, 0, 0x10, 113},  // after a cut: the smallest period, not a wrap
      {0, 20, 0xFF, 113},                      // speed beyond the period
      {0, 120, 0x10, 113}, {0, 113, 0x00, 113}, {kFinetuneNeg8, 0, 0x01, 120},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.finetuneRow = c.finetuneRow;
    ch.period = c.period;
    OnTick(rig, ch, 0x1, c.speed);
    EXPECT_EQ(ch.period, c.after) << c.period << " - " << int(c.speed);
    EXPECT_EQ(ch.freqControl, rig.Freq(c.after));
  }
}

TEST(TickPitch, PortamentoDownFromACutClimbsFromZero) {
  EffectsRig rig;
  ChannelState& ch = rig.ch(0);
  ch.period = 0;
  ch.freqControl = 0;
  struct Expect {
    uint16_t period, freqControl;
  };
  // Below 108 the frequency control is 0: the voice stays still until the period gets there.
  const Expect ticks[] = {{0x40, 0}, {0x80, 923}, {0xC0, rig.Freq(0xC0)}};
  for (const Expect& e : ticks) {
    OnTick(rig, ch, 0x2, 0x40);
    EXPECT_EQ(ch.period, e.period);
    EXPECT_EQ(ch.freqControl, e.freqControl);
  }
  const std::pair<uint16_t, uint16_t> toTheEnd[] = {{0, 856}, {kFinetuneNeg8, 907}};
  for (const auto& [finetuneRow, hi] : toTheEnd) {
    ch.finetuneRow = finetuneRow;
    ch.period = 850;
    OnTick(rig, ch, 0x2, 0xFF);
    EXPECT_EQ(ch.period, hi);
    EXPECT_EQ(ch.freqControl, rig.Freq(hi));
  }
}

TEST(TickPitch, TonePortamentoNeverPassesItsTarget) {
  struct Case {
    uint16_t period, target;
    uint8_t speed;
    uint16_t after;
  };
  const Case cases[] = {
      {428, 400, 8, 420},  {402, 400, 8, 400}, {400, 428, 8, 408},
      {426, 428, 8, 428},  {428, 428, 8, 428}, {5, 3, 8, 3},  // the subtraction would go below 0
      {428, 400, 0, 428},  // speed 0: still, but the frequency is written
      {0, 428, 0xFF, 255},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.period = c.period;
    ch.portaTarget = c.target;
    ch.freqControl = 0x4444;
    OnTick(rig, ch, 0x3, c.speed);
    EXPECT_EQ(ch.period, c.after) << c.period << " to " << c.target << " by " << int(c.speed);
    EXPECT_EQ(ch.freqControl, rig.Freq(c.after));
  }
}

TEST(TickPitch, VibratoEdges) {
  struct Case {
    uint16_t period, position;
    uint8_t parameter;
    uint16_t positionAfter, period_heard;
  };
  const Case cases[] = {
      {428, 0x00, 0x40, 0x10, 428},  // depth 0: the plain period, any offset taken back
      {900, 0x00, 0x40, 0x10, 856},  // depth 0 clamps into the channel's row too
      {428, 0xF8, 0x48, 0x08, 425},  // the phase wraps at 256 (high byte stays 0)
      {428, 0x70, 0x48, 0x80, 428},  // sine 0 at the turn
      {428, 0x80, 0x48, 0x90, 434},  // second half: the period goes up
      {0, 0x00, 0x48, 0x10, 856},    // on a cut, first half: 0 - 6 wraps, the clamp gives hi
      {0, 0x80, 0x48, 0x90, 113},    // second half: 0 + 6, the clamp gives lo
      {0, 0xF0, 0x48, 0x00, 113},    // first half but no offset: lo
      {120, 0x30, 0x4F, 0x40, 113},  // deepest: 255 * 15 / 128 = 29 below
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.period = c.period;
    ch.vibratoPos = c.position;
    OnTick(rig, ch, 0x4, c.parameter);
    EXPECT_EQ(ch.vibratoPos, c.positionAfter) << c.period << " at " << c.position;
    EXPECT_EQ(ch.freqControl, rig.Freq(c.period_heard)) << c.period << " at " << c.position;
    EXPECT_EQ(ch.period, c.period) << "vibrato leaves the period";
  }
}

TEST(TickVolume, SlidesClampAndTakeTheRightNibbles) {
  struct Case {
    uint8_t command, parameter;
    uint16_t before, after;
  };
  const Case cases[] = {
      {0xA, 0x50, 60, 63}, {0xA, 0x05, 3, 0},   {0xA, 0x55, 20, 25},  // x wins
      {0xA, 0x0F, 40, 25}, {0xA, 0x10, 63, 63}, {0xA, 0x01, 0, 0},
      {0x5, 0x55, 40, 40}, {0x6, 0x55, 40, 40},  // x - y
      {0x5, 0xF0, 40, 55}, {0x5, 0x0F, 40, 25}, {0x6, 0xF0, 60, 63},
      {0x6, 0x0F, 10, 0},  {0x5, 0x31, 40, 42}, {0x6, 0x13, 1, 0},
  };
  for (const Case& c : cases) {
    EffectsRig rig;
    ChannelState& ch = rig.ch(0);
    ch.period = 428;
    ch.portaTarget = 428;
    ch.volume = c.before;
    OnTick(rig, ch, c.command, c.parameter);
    EXPECT_EQ(ch.volume, c.after) << std::hex << int(c.command) << int(c.parameter) << std::dec
                                  << " on " << c.before;
  }
}

TEST(TickVolume, SlidesWithPitchUseTheRememberedValues) {
  EffectsRig rig;
  ChannelState& ch = rig.ch(0);
  ch.period = 428;
  ch.portaTarget = 400;
  ch.portaSpeed = 4;
  ch.volume = 30;
  OnTick(rig, ch, 0x5, 0x20);  // the parameter is the slide, not the speed
  EXPECT_EQ(ch.period, 424);
  EXPECT_EQ(ch.freqControl, rig.Freq(424));
  EXPECT_EQ(ch.volume, 32);

  ch.vibratoDepth = 8;
  ch.vibratoSpeed = 0x40;
  ch.vibratoPos = 0;
  ch.period = 428;
  OnTick(rig, ch, 0x6, 0x02);
  EXPECT_EQ(ch.vibratoPos, 0x10);
  EXPECT_EQ(ch.freqControl, rig.Freq(422));
  EXPECT_EQ(ch.volume, 30);
}

// Whole rows through the sequencer, speed 6: the row tick, then five effect ticks.

TEST(TickRows, VibratoOverTwoRowsValueByValue) {
  EffectsRig rig;
  rig.Sample(1, 1000, 40);
  rig.Cell(0, 0, 0, 1, 428, 0x4, 0x48);  // speed 4, depth 8
  rig.Cell(0, 1, 0, 0, 0, 0x4, 0x00);    // 400 goes on with both
  const auto trace = Trace(rig, 12);
  // Periods heard: 428 - 255 * sin * 8 / 128 through the phase 16, 32, ... and on into row 2.
  const uint16_t freq[] = {276, 280, 283, 285, 286, 285, 285, 283, 280, 276, 272, 269};
  const uint16_t position[] = {0, 16, 32, 48, 64, 80, 80, 96, 112, 128, 144, 160};
  for (int t = 0; t < 12; ++t) {
    EXPECT_EQ(trace[t].freqControl, freq[t]) << "tick " << t;
    EXPECT_EQ(trace[t].vibratoPos, position[t]) << "tick " << t;
    EXPECT_EQ(trace[t].period, 428);
    EXPECT_EQ(trace[t].parameter, 0x48);
  }
}

TEST(TickRows, ArpeggioOverARowValueByValue) {
  EffectsRig rig;
  rig.Sample(1, 1000, 40);
  rig.Cell(0, 0, 0, 1, 428, 0x0, 0x37);
  rig.Cell(0, 1, 0, 0, 0, 0x0, 0x00);  // an empty row keeps the last arpeggio pitch
  const auto trace = Trace(rig, 7);
  // 428, 360 (+3), 285 (+7), 428, ...
  const uint16_t freq[] = {276, 328, 414, 276, 328, 414, 414};
  const uint16_t phase[] = {0, 2, 4, 0, 2, 4, 0};
  for (int t = 0; t < 7; ++t) {
    EXPECT_EQ(trace[t].freqControl, freq[t]) << "tick " << t;
    EXPECT_EQ(trace[t].arpPhase, phase[t]) << "tick " << t;
    EXPECT_EQ(trace[t].period, 428);
  }
}

TEST(TickRows, RetriggerCountsFromEachRestart) {
  struct Case {
    uint8_t parameter;
    std::vector<int> restartTicks;
  };
  const Case cases[] = {
      {0x92, {2, 4}}, {0x91, {1, 2, 3, 4, 5}}, {0x95, {5}}, {0x96, {}}, {0x9F, {}}, {0x90, {}}};
  for (const Case& c : cases) {
    EffectsRig rig;
    rig.Sample(1, 1000, 40);
    rig.Cell(0, 0, 0, 1, 428, 0xE, c.parameter);
    const auto trace = Trace(rig, 6);
    std::vector<int> restarts;
    for (int t = 1; t < 6; ++t) {
      if (trace[t].trigger == kTriggerRestart) restarts.push_back(t);
    }
    EXPECT_EQ(restarts, c.restartTicks) << "E" << std::hex << int(c.parameter);
  }
}

TEST(TickRows, NoteCutAtItsTickThenALaterNote) {
  struct Case {
    uint8_t parameter;
    int cutTick;  // 0: never in the row
  };
  const Case cases[] = {{0xC1, 1}, {0xC3, 3}, {0xC5, 5}, {0xC6, 0}, {0xCF, 0}, {0xC0, 0}};
  for (const Case& c : cases) {
    EffectsRig rig;
    rig.Sample(1, 1000, 40);
    rig.Cell(0, 0, 0, 1, 428, 0xE, c.parameter);
    rig.Cell(0, 1, 0, 0, 360, 0x0, 0x00);
    const auto trace = Trace(rig, 7);
    for (int t = 1; t < 6; ++t) {
      const bool cut = c.cutTick != 0 && t >= c.cutTick;
      EXPECT_EQ(trace[t].period, cut ? 0 : 428) << std::hex << int(c.parameter) << " tick " << t;
      EXPECT_EQ(trace[t].freqControl, cut ? 0 : 276) << std::hex << int(c.parameter);
      EXPECT_EQ(trace[t].volume, 40) << "a cut leaves the volume";
    }
    EXPECT_EQ(trace[6].period, 360);
    EXPECT_EQ(trace[6].freqControl, 328);
    EXPECT_EQ(trace[6].trigger, kTriggerRestart);
  }
}

TEST(TickRows, NoteDelayStartsTheNoteAtItsTick) {
  struct Case {
    uint16_t period;  // 0: a cell without a note
    uint8_t parameter;
    int startTick;  // 0: never in the row
  };
  const Case cases[] = {{360, 0xD2, 2},
                        {360, 0xD5, 5},
                        {360, 0xD6, 0},
                        {360, 0xDF, 0},
                        {0, 0xD3, 3}};  // without a note: the last note given again
  for (const Case& c : cases) {
    EffectsRig rig;
    rig.Sample(1, 1000, 40);
    rig.Cell(0, 0, 0, 1, 428, 0x4, 0x48);  // a vibrato row first, so the restart is visible
    rig.Cell(0, 1, 0, 0, c.period, 0xE, c.parameter);
    const auto trace = Trace(rig, 12);
    const ChannelState& rowTick = trace[6];
    const uint16_t held = c.period != 0 ? 360 : 428;
    EXPECT_EQ(rowTick.portaTarget, held);
    EXPECT_EQ(rowTick.period, 428) << "the note is held back";
    EXPECT_EQ(rowTick.trigger, kTriggerNone);
    for (int t = 1; t < 6; ++t) {
      const ChannelState& now = trace[6 + t];
      const bool started = c.startTick != 0 && t >= c.startTick;
      EXPECT_EQ(now.trigger, t == c.startTick ? kTriggerRestart : kTriggerNone)
          << std::hex << int(c.parameter) << " tick " << std::dec << t;
      EXPECT_EQ(now.period, started ? held : 428) << std::hex << int(c.parameter) << " tick " << t;
      if (t == c.startTick) {
        EXPECT_EQ(now.freqControl, rig.Freq(held));
        EXPECT_EQ(now.vibratoPos, 0);
      }
    }
  }
}

TEST(TickRows, SlidesAcrossARowFromACutAndToATarget) {
  EffectsRig rig;
  rig.Sample(1, 1000, 40);
  rig.Cell(0, 0, 0, 1, 428, 0x0, 0x00);
  rig.Cell(0, 1, 0, 0, 404, 0x3, 0x00);  // 300 with nothing remembered: no slide
  rig.Cell(0, 2, 0, 0, 404, 0x3, 0x0A);
  rig.Cell(0, 3, 0, 0, 0, 0x3, 0x00);  // remembered 0x0A
  const auto trace = Trace(rig, 24);
  for (int t = 7; t < 12; ++t) EXPECT_EQ(trace[t].period, 428) << "tick " << t;
  const uint16_t periods[] = {418, 408, 404, 404, 404};
  for (int t = 0; t < 5; ++t) EXPECT_EQ(trace[13 + t].period, periods[t]) << "tick " << 13 + t;
  for (int t = 19; t < 24; ++t) EXPECT_EQ(trace[t].period, 404) << "tick " << t;
  EXPECT_EQ(trace[23].freqControl, rig.Freq(404));
}

}  // namespace
}  // namespace trombulato
