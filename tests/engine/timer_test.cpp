// The timer service on the emulated PC in virtual time: the interrupt schedule seen through the
// state block and through the bus the player writes to.

#include "engine/timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/recording_bus.h"
#include "tests/support/card_ports.h"
#include "tests/support/null_dos.h"
#include "tests/support/pc_machine.h"

namespace trombulato {
namespace {

using Log = std::vector<PortAccess>;

using namespace card_ports;

// The PC as the player sees it, noting when the flag and the vector change, each with the number
// of bus accesses made so far.
class SpyMachine : public fakes::PcMachine {
 public:
  SpyMachine(EmulatedPc& pc, RecordingBus& bus) : PcMachine(pc), bus_(bus) {}
  std::vector<std::string> events;
  bool watching = false;

 private:
  void Observe(Call call, uint8_t n, InterruptVector) override {
    if (!watching) return;
    const std::string what = call == Call::kCli         ? "cli"
                             : call == Call::kSti       ? "sti"
                             : call == Call::kGetVector ? "get " + std::to_string(n)
                                                        : "set " + std::to_string(n);
    events.push_back(what + " @" + std::to_string(bus_.log().size()));
  }
  RecordingBus& bus_;
};

// What one interrupt did.
struct Step {
  uint32_t interrupt;  // counted from the install, 1 first
  uint16_t subStep;
  uint32_t phaseAcc;
  uint16_t tickCountdown;
  uint64_t biosCalls;  // calls of the power-on handler so far
  Log card;            // accesses to the card's ports
  bool acknowledgedFirst;
};

enum class Stage { kNone, kVolume, kVoice, kOther };

struct Rig {
  explicit Rig(uint16_t channels = 4) {
    ResetSongPosition(p.state);  // as a load leaves it
    p.state.channelCount = channels;
  }

  void Install() {
    TimerInstall(p);
    rec.Clear();
  }

  // Runs n interrupts, one at a time.
  std::vector<Step> Run(uint32_t n) {
    std::vector<Step> steps;
    for (uint32_t i = 0; i < n; ++i) {
      rec.Clear();
      pc.RunInterrupts(1);
      Step s{p.state.msCounter,
             p.state.subStep,
             p.state.phaseAcc,
             p.state.tickCountdown,
             pc.biosHandlerCalls(),
             {},
             false};
      const Log log = rec.log();
      s.acknowledgedFirst = !log.empty() && log.front() == W8(kPicCommandPort, kEndOfInterrupt);
      for (const PortAccess& a : log) {
        if (a.port >= kBase && a.port <= kBase + 0x107) s.card.push_back(a);
      }
      steps.push_back(s);
    }
    return steps;
  }

  // Which output stage an interrupt's card traffic belongs to.
  Stage Kind(const Step& s) const {
    if (s.card.empty()) return Stage::kNone;
    int frequencyWrites = 0;
    for (const PortAccess& a : s.card) frequencyWrites += a == W8(kRegSel, 0x01);
    if (frequencyWrites == p.state.channelCount) return Stage::kVoice;
    if (frequencyWrites == 0 && s.card.front() == W8(kVoiceSel, 0)) return Stage::kVolume;
    return Stage::kOther;
  }

  EmulatedPc pc;
  RecordingBus rec{&pc.bus()};
  SpyMachine machine{pc, rec};
  // No DOS memory: the sequencer reads every row as empty, so ticks change no trigger and the
  // stages' traffic is the plain one of unchanged channels.
  fakes::NullDos dos;
  Player p{rec, machine, dos};
};

struct Schedule {
  std::vector<uint32_t> ticks, volume, voice, other;
};

Schedule Classify(const Rig& rig, const std::vector<Step>& steps) {
  Schedule out;
  uint32_t acc = 0;
  for (const Step& s : steps) {
    const bool carried = s.phaseAcc < acc;  // the step is far below 2^31: a wrap is a carry
    acc = s.phaseAcc;
    if (carried) out.ticks.push_back(s.interrupt);
    switch (rig.Kind(s)) {
      case Stage::kNone: break;
      case Stage::kVolume: out.volume.push_back(s.interrupt); break;
      case Stage::kVoice: out.voice.push_back(s.interrupt); break;
      case Stage::kOther: out.other.push_back(s.interrupt); break;
    }
  }
  return out;
}

std::vector<uint32_t> Every(uint32_t first, uint32_t step, uint32_t last) {
  std::vector<uint32_t> v;
  for (uint32_t n = first; n <= last; n += step) v.push_back(n);
  return v;
}

TEST(TimerInstall, ProgramsTheTimerAndSwapsTheVectorWithInterruptsOff) {
  Rig rig;
  PlayerState& s = rig.p.state;
  for (int c = 0; c < kChannelRecords; ++c) {
    s.channels[c].freqControl = static_cast<uint16_t>(100 + c);
    s.channels[c].volume = 40;
    s.channels[c].period = 428;
  }
  s.msCounter = 77;
  s.phaseAcc = 5;
  s.phaseStep = 1;
  s.subStep = 3;
  s.chainCountdown = 9;
  const InterruptVector bios = rig.pc.GetVector(kTimerVector);

  rig.machine.watching = true;
  TimerInstall(rig.p);
  EXPECT_EQ(rig.rec.log(), (Log{W8(0x43, 0x36), W8(0x40, 0xA9), W8(0x40, 0x04)}));
  EXPECT_THAT(rig.machine.events, testing::ElementsAre("cli @0", "get 8 @0", "set 8 @0", "sti @3"));
  EXPECT_EQ(rig.pc.timerDivisor(), 1193u);
  EXPECT_EQ(rig.pc.GetVector(kTimerVector), (InterruptVector{&TimerTickHandler, &rig.p}));
  EXPECT_EQ(s.oldTimerVector, bios);
  EXPECT_TRUE(rig.pc.interruptsEnabled());

  EXPECT_EQ(s.phaseStep, 0x0CCCCCCCu);
  EXPECT_EQ(s.phaseAcc, 0u);
  EXPECT_EQ(s.subStep, 20);
  EXPECT_EQ(s.msCounter, 0u);
  EXPECT_EQ(s.chainCountdown, 55);
  // Only the module's four channels are cleared, and only their frequency and volume.
  for (int c = 0; c < kChannelRecords; ++c) {
    const bool song = c < 4;
    EXPECT_EQ(s.channels[c].freqControl, song ? 0 : 100 + c) << c;
    EXPECT_EQ(s.channels[c].volume, song ? 0 : 40) << c;
    EXPECT_EQ(s.channels[c].period, 428) << c;
  }
}

TEST(TimerInstall, LeavesInterruptsEnabledWhateverTheyWereBefore) {
  Rig rig;
  rig.pc.DisableInterrupts();
  TimerInstall(rig.p);
  EXPECT_TRUE(rig.pc.interruptsEnabled());
  rig.pc.RunInterrupts(1);
  EXPECT_EQ(rig.p.state.msCounter, 1u);
}

TEST(TimerSchedule, FirstTickAtThe21stThenEvery20thWithStagesAt4And5) {
  Rig rig;
  rig.Install();
  const std::vector<Step> steps = rig.Run(200);
  const Schedule sched = Classify(rig, steps);
  EXPECT_EQ(sched.ticks, Every(21, 20, 200));
  EXPECT_EQ(sched.volume, Every(25, 20, 200));
  EXPECT_EQ(sched.voice, Every(26, 20, 200));
  EXPECT_TRUE(sched.other.empty());

  for (const Step& s : steps) {
    ASSERT_TRUE(s.acknowledgedFirst) << "interrupt " << s.interrupt;
  }
  // Twenty steps of 0x0CCCCCCC fall 16 short of a carry; the 21st carries.
  EXPECT_EQ(steps[19].phaseAcc, 0xFFFFFFF0u);
  EXPECT_EQ(steps[20].phaseAcc, 0x0CCCCCBCu);
  // subStep: counting on from 20, 0 at the tick, 16 once the voice stage has run over 4 channels.
  const uint16_t expectedSubStep[][2] = {{1, 21},  {20, 40}, {21, 0},  {24, 3}, {25, 4},
                                         {26, 16}, {27, 17}, {40, 30}, {41, 0}};
  for (const auto& [interrupt, value] : expectedSubStep) {
    EXPECT_EQ(steps[interrupt - 1].subStep, value) << "interrupt " << interrupt;
  }
  // The song ticks run the sequencer: the first reads a row at once (speed 6), then it counts.
  const uint16_t countdowns[] = {6, 5, 4, 3, 2, 1, 6, 5, 4};
  for (size_t t = 0; t < sched.ticks.size(); ++t) {
    EXPECT_EQ(steps[sched.ticks[t] - 1].tickCountdown, countdowns[t]) << "tick " << t + 1;
  }
  EXPECT_EQ(steps[19].tickCountdown, 1) << "no tick before the 21st interrupt";
}

TEST(TimerSchedule, VolumeStageSelectsEveryVoiceAndFadesNoneThatKeepsItsNote) {
  Rig rig(6);
  rig.Install();
  const std::vector<Step> steps = rig.Run(25);
  EXPECT_EQ(steps[24].card, (Log{W8(kVoiceSel, 0), W8(kVoiceSel, 1), W8(kVoiceSel, 2),
                                 W8(kVoiceSel, 3), W8(kVoiceSel, 4), W8(kVoiceSel, 5)}));
  const std::vector<Step> next = rig.Run(1);
  EXPECT_EQ(rig.Kind(next[0]), Stage::kVoice);
  EXPECT_EQ(next[0].subStep, 64);
}

TEST(TimerSchedule, EveryFiftyFifthInterruptReachesThePreviousHandler) {
  Rig rig;
  rig.Install();
  const std::vector<Step> steps = rig.Run(170);
  std::vector<uint32_t> chained;
  uint64_t calls = 0;
  for (const Step& s : steps) {
    if (s.biosCalls != calls) chained.push_back(s.interrupt);
    EXPECT_LE(s.biosCalls - calls, 1u);
    calls = s.biosCalls;
  }
  EXPECT_EQ(chained, (std::vector<uint32_t>{55, 110, 165}));
  EXPECT_EQ(rig.p.state.chainCountdown, 55 - 5);
}

TEST(TimerSchedule, PreviousHandlerGetsItsOwnContext) {
  struct Previous {
    const PlayerState* state;
    std::vector<uint32_t> seenAt;
    static void Handler(void* context) {
      auto* self = static_cast<Previous*>(context);
      self->seenAt.push_back(self->state->msCounter);
    }
  };
  Rig rig;
  Previous prev{&rig.p.state, {}};
  rig.pc.SetVector(kTimerVector, InterruptVector{&Previous::Handler, &prev});
  rig.Install();
  rig.pc.RunInterrupts(111);
  EXPECT_EQ(prev.seenAt, (std::vector<uint32_t>{55, 110}));
}

TEST(TickRate, PhaseStepIsTheFloorOfRateTimes2To32Over1000) {
  struct Case {
    uint16_t rate;
    uint32_t step;
  };
  const Case table[] = {
      {12, 0x03126E97}, {40, 0x0A3D70A3}, {50, 0x0CCCCCCC}, {51, 0x0D0E5604}, {102, 0x1A1CAC08}};
  PlayerState s;
  s.phaseAcc = 0x12345678;
  for (const Case& c : table) {
    SetTickRate(s, c.rate);
    EXPECT_EQ(s.phaseStep, c.step) << c.rate;
  }
  for (uint32_t rate = 1; rate <= 999; ++rate) {
    SetTickRate(s, static_cast<uint16_t>(rate));
    ASSERT_EQ(s.phaseStep, (uint64_t{rate} << 32) / 1000) << rate;
  }
  EXPECT_EQ(s.phaseAcc, 0x12345678u);
}

TEST(TickRate, ChangeAppliesFromTheNextInterruptAndKeepsTheGatheredFraction) {
  Rig rig;
  rig.Install();
  rig.Run(10);
  ASSERT_EQ(rig.p.state.phaseAcc, 10u * 0x0CCCCCCC);  // 0x7FFFFFF8
  SetTickRate(rig.p.state, 102);
  EXPECT_EQ(rig.p.state.phaseAcc, 10u * 0x0CCCCCCC);
  const std::vector<Step> steps = rig.Run(20);
  EXPECT_EQ(steps[0].phaseAcc, 10u * 0x0CCCCCCC + 0x1A1CAC08);
  // 0x80000008 was missing: five steps of 0x1A1CAC08 carry, at the 15th interrupt; the old rate
  // would have ticked at the 21st.
  const Schedule sched = Classify(rig, steps);
  ASSERT_FALSE(sched.ticks.empty());
  EXPECT_EQ(sched.ticks.front(), 15u);
}

TEST(TickRate, GapsBetweenTicksAndBothStagesAfterEach) {
  struct Case {
    uint16_t rate;
    std::set<uint32_t> gaps;
  };
  const Case cases[] = {{12, {83, 84}}, {40, {25}}, {50, {20}}, {51, {19, 20}}, {102, {9, 10}}};
  for (const Case& c : cases) {
    Rig rig;
    rig.Install();
    SetTickRate(rig.p.state, c.rate);
    const std::vector<Step> steps = rig.Run(2000);
    const Schedule sched = Classify(rig, steps);
    ASSERT_GE(sched.ticks.size(), 20u) << c.rate;
    std::set<uint32_t> gaps;
    for (size_t i = 1; i < sched.ticks.size(); ++i)
      gaps.insert(sched.ticks[i] - sched.ticks[i - 1]);
    EXPECT_EQ(gaps, c.gaps) << c.rate;
    // Each tick gets its volume stage 4 and its voice stage 5 interrupts later, and nothing else
    // writes the card.
    std::vector<uint32_t> volume, voice;
    for (uint32_t t : sched.ticks) {
      if (t + 4 <= 2000) volume.push_back(t + 4);
      if (t + 5 <= 2000) voice.push_back(t + 5);
    }
    EXPECT_EQ(sched.volume, volume) << c.rate;
    EXPECT_EQ(sched.voice, voice) << c.rate;
    EXPECT_TRUE(sched.other.empty()) << c.rate;
  }
}

TEST(TimerRemove, RestoresTimerAndVectorThenStopsTheSongVoicesHighestFirst) {
  for (uint16_t channels : {4, 6, 8}) {
    Rig rig(channels);
    const InterruptVector bios = rig.pc.GetVector(kTimerVector);
    rig.Install();
    rig.Run(30);
    const PlayerState& s = rig.p.state;
    const uint32_t ms = s.msCounter, acc = s.phaseAcc;
    const uint16_t sub = s.subStep, chain = s.chainCountdown;

    rig.rec.Clear();
    rig.machine.watching = true;
    TimerRemove(rig.p);
    Log expected = {W8(0x43, 0x36), W8(0x40, 0x00), W8(0x40, 0x00)};
    for (int v = channels - 1; v >= 0; --v) {
      const Log voice = {W8(kVoiceSel, v), W8(kRegSel, 0x00), W8(kDataHigh, 0x03),
                         W8(kRegSel, 0x0D), W8(kDataHigh, 0x03)};
      expected.insert(expected.end(), voice.begin(), voice.end());
    }
    EXPECT_EQ(rig.rec.log(), expected) << channels;
    // The voices are stopped only once the handler is gone.
    EXPECT_THAT(rig.machine.events, testing::ElementsAre("cli @0", "set 8 @3", "sti @3"));
    EXPECT_EQ(rig.pc.timerDivisor(), 65536u);
    EXPECT_EQ(rig.pc.GetVector(kTimerVector), bios);
    EXPECT_EQ(s.msCounter, ms);
    EXPECT_EQ(s.phaseAcc, acc);
    EXPECT_EQ(s.subStep, sub);
    EXPECT_EQ(s.chainCountdown, chain);

    // From here on the power-on handler gets every interrupt, and the player none.
    rig.rec.Clear();
    const uint64_t before = rig.pc.biosHandlerCalls();
    rig.pc.RunInterrupts(3);
    EXPECT_EQ(rig.pc.biosHandlerCalls(), before + 3);
    EXPECT_EQ(s.msCounter, ms);
    EXPECT_TRUE(rig.rec.log().empty());
  }
}

}  // namespace
}  // namespace trombulato
