// The emulated PC in virtual time: the interval timer, the interrupt controller, the vector table
// and the interrupt flag.

#include "platform/pc.h"

#include <gtest/gtest.h>

#include <vector>

namespace trombulato {
namespace {

constexpr uint64_t UnitsPerInputTick = kChipClockHz;

// A timer handler that notes the time of each call; it acknowledges only when told to.
struct Watcher {
  EmulatedPc* pc = nullptr;
  bool acknowledge = true;
  std::vector<uint64_t> times;

  static void Handler(void* context) {
    auto* self = static_cast<Watcher*>(context);
    self->times.push_back(self->pc->now());
    if (self->acknowledge) self->pc->bus().out8(kPicCommandPort, kEndOfInterrupt);
  }
  void Install(EmulatedPc& machine) {
    pc = &machine;
    machine.SetVector(kTimerVector, InterruptVector{&Handler, this});
  }
};

void Program(EmulatedPc& pc, uint8_t low, uint8_t high) {
  pc.bus().out8(kPitModePort, 0x36);
  pc.bus().out8(kPitChannel0Port, low);
  pc.bus().out8(kPitChannel0Port, high);
}

TEST(EmulatedPcTimer, PowerOnState) {
  EmulatedPc pc;
  EXPECT_EQ(pc.timerDivisor(), 65536u);
  EXPECT_TRUE(pc.interruptsEnabled());
  EXPECT_NE(pc.GetVector(kTimerVector).handler, nullptr);
  EXPECT_EQ(pc.interruptsRaised(), 0u);
  EXPECT_EQ(pc.now(), 0u);
}

TEST(EmulatedPcTimer, DivisorLoadsAfterItsHighByte) {
  struct Case {
    uint8_t low, high;
    uint32_t divisor;
  };
  const Case cases[] = {{0xA9, 0x04, 1193},
                        {0x00, 0x00, 65536},
                        {0xFF, 0xFF, 65535},
                        {0x01, 0x00, 1},
                        {0x00, 0x01, 256}};
  for (const Case& c : cases) {
    EmulatedPc pc;
    Program(pc, 0xA9, 0x04);
    pc.bus().out8(kPitModePort, 0x36);
    pc.bus().out8(kPitChannel0Port, c.low);
    EXPECT_EQ(pc.timerDivisor(), 1193u) << "the low byte alone loads nothing";
    pc.bus().out8(kPitChannel0Port, c.high);
    EXPECT_EQ(pc.timerDivisor(), c.divisor) << int{c.low} << " " << int{c.high};
  }
}

TEST(EmulatedPcTimer, InterruptsFallAtWholeDivisorsOfTheInputClock) {
  for (uint32_t divisor : {1193u, 65536u}) {
    EmulatedPc pc;
    Watcher w;
    w.Install(pc);
    Program(pc, static_cast<uint8_t>(divisor), static_cast<uint8_t>(divisor >> 8));
    pc.RunMs(1000);
    // 1 s holds floor(1193182 / divisor) periods: 1000 at 1193, 18 at 65536.
    const uint64_t expected = kPitInputHz / divisor;
    ASSERT_EQ(w.times.size(), expected) << divisor;
    EXPECT_EQ(pc.interruptsRaised(), expected);
    for (uint64_t n = 1; n <= expected; ++n) {
      ASSERT_EQ(w.times[n - 1], n * divisor * UnitsPerInputTick) << divisor << " #" << n;
    }
  }
}

TEST(EmulatedPcTimer, RunInterruptsStopsRightAfterTheLastOne) {
  EmulatedPc pc;
  Watcher w;
  w.Install(pc);
  Program(pc, 0xA9, 0x04);
  pc.RunInterrupts(3);
  EXPECT_EQ(w.times.size(), 3u);
  EXPECT_EQ(w.times.back(), 3u * 1193 * UnitsPerInputTick);
  // The next one is a whole period away.
  pc.RunFor(1193 * UnitsPerInputTick - 1);
  EXPECT_EQ(w.times.size(), 3u);
  pc.RunFor(1);
  EXPECT_EQ(w.times.size(), 4u);
}

TEST(EmulatedPcTimer, ReloadRestartsTheCount) {
  EmulatedPc pc;
  Watcher w;
  w.Install(pc);
  const uint64_t loadedAt = 1000 * UnitsPerInputTick;  // far inside the first 65536-tick period
  pc.RunFor(loadedAt);
  Program(pc, 0xA9, 0x04);
  pc.RunInterrupts(2);
  EXPECT_EQ(w.times, (std::vector<uint64_t>{loadedAt + 1193 * UnitsPerInputTick,
                                            loadedAt + 2 * 1193 * UnitsPerInputTick}));
}

TEST(EmulatedPcInterrupts, BiosHandlerCountsAndAcknowledges) {
  EmulatedPc pc;
  Program(pc, 0xA9, 0x04);
  pc.RunInterrupts(25);
  // Had it not acknowledged, the controller would have held back all but the first.
  EXPECT_EQ(pc.biosHandlerCalls(), 25u);
}

TEST(EmulatedPcInterrupts, NoNewRequestUntilEndOfInterrupt) {
  EmulatedPc pc;
  Watcher w;
  w.acknowledge = false;
  w.Install(pc);
  Program(pc, 0xA9, 0x04);
  pc.RunInterrupts(10);
  EXPECT_EQ(pc.interruptsRaised(), 10u);
  ASSERT_EQ(w.times.size(), 1u);

  // An end-of-interrupt lets the one request that was latched meanwhile through; the others are
  // lost. It is delivered as soon as the clock is driven again.
  pc.bus().out8(kPicCommandPort, kEndOfInterrupt);
  EXPECT_EQ(w.times.size(), 1u);
  pc.RunFor(0);
  EXPECT_EQ(w.times.size(), 2u);
  pc.RunInterrupts(3);
  EXPECT_EQ(w.times.size(), 2u);

  // A specific end-of-interrupt (0x60: IRQ 0) serves as well.
  pc.bus().out8(kPicCommandPort, 0x60);
  w.acknowledge = true;
  pc.RunInterrupts(3);
  EXPECT_EQ(w.times.size(), 6u);
}

TEST(EmulatedPcInterrupts, MaskedRequestWaitsForTheUnmask) {
  EmulatedPc pc;
  Watcher w;
  w.Install(pc);
  Program(pc, 0xA9, 0x04);
  pc.bus().out8(kPicDataPort, 0x01);
  EXPECT_EQ(pc.bus().in8(kPicDataPort), 0x01);
  pc.RunInterrupts(4);
  EXPECT_TRUE(w.times.empty());
  pc.bus().out8(kPicDataPort, 0x00);
  pc.RunFor(0);
  EXPECT_EQ(w.times.size(), 1u);
}

TEST(EmulatedPcInterrupts, GuardHoldsDeliveryOffUntilItEnds) {
  EmulatedPc pc;
  Watcher w;
  w.Install(pc);
  Program(pc, 0xA9, 0x04);
  {
    InterruptGuard guard(pc);
    EXPECT_FALSE(pc.interruptsEnabled());
    pc.RunInterrupts(5);
    pc.RunMs(10);
    EXPECT_TRUE(w.times.empty());
    EXPECT_EQ(pc.interruptsRaised(), 15u);
  }
  EXPECT_TRUE(pc.interruptsEnabled());
  pc.RunFor(0);
  // The request latched while the guard held is served at once, at the current time.
  ASSERT_EQ(w.times.size(), 1u);
  EXPECT_EQ(w.times[0], pc.now());
  pc.RunInterrupts(2);
  EXPECT_EQ(w.times.size(), 3u);
}

TEST(EmulatedPcInterrupts, EnableAfterRepeatedDisableEnables) {
  EmulatedPc pc;
  pc.DisableInterrupts();
  pc.DisableInterrupts();
  EXPECT_FALSE(pc.interruptsEnabled());
  pc.EnableInterrupts();
  EXPECT_TRUE(pc.interruptsEnabled());
  pc.EnableInterrupts();  // enabling while enabled changes nothing
  EXPECT_TRUE(pc.interruptsEnabled());
  pc.RunInterrupts(1);
  EXPECT_EQ(pc.biosHandlerCalls(), 1u);
}

TEST(EmulatedPcInterrupts, VectorSwapAndRestore) {
  EmulatedPc pc;
  Program(pc, 0xA9, 0x04);
  const InterruptVector bios = pc.GetVector(kTimerVector);
  Watcher w;
  w.Install(pc);
  EXPECT_EQ(pc.GetVector(kTimerVector), (InterruptVector{&Watcher::Handler, &w}));
  pc.RunInterrupts(3);
  EXPECT_EQ(w.times.size(), 3u);
  EXPECT_EQ(pc.biosHandlerCalls(), 0u);
  pc.SetVector(kTimerVector, bios);
  pc.RunInterrupts(2);
  EXPECT_EQ(w.times.size(), 3u);
  EXPECT_EQ(pc.biosHandlerCalls(), 2u);
}

TEST(EmulatedPcInterrupts, HandlerDisablingInterruptsDoesNotBlockItself) {
  // Inside a handler interrupts are already off: a guard there must neither deadlock nor let the
  // handler's end re-enable the foreground's flag.
  struct Nested {
    EmulatedPc* pc;
    int calls = 0;
    static void Handler(void* context) {
      auto* self = static_cast<Nested*>(context);
      InterruptGuard guard(*self->pc);
      ++self->calls;
      self->pc->bus().out8(kPicCommandPort, kEndOfInterrupt);
    }
  };
  EmulatedPc pc;
  Nested n{&pc};
  pc.SetVector(kTimerVector, InterruptVector{&Nested::Handler, &n});
  Program(pc, 0xA9, 0x04);
  pc.RunInterrupts(3);
  EXPECT_EQ(n.calls, 3);
  EXPECT_TRUE(pc.interruptsEnabled());
}

}  // namespace
}  // namespace trombulato
