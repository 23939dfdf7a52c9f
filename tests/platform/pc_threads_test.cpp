// The interrupt guard against a clock driven from a second thread, as the real-time driver does.
// No timing bound is tested: each wait is for an event, with a deadline only against a hang.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/pc.h"

namespace trombulato {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);

struct Watcher {
  EmulatedPc* pc = nullptr;
  std::atomic<bool> inHandler{false};
  std::atomic<uint64_t> calls{0};
  std::chrono::microseconds work{0};

  static void Handler(void* context) {
    auto* self = static_cast<Watcher*>(context);
    self->inHandler.store(true);
    if (self->work.count() > 0) std::this_thread::sleep_for(self->work);
    self->pc->bus().out8(kPicCommandPort, kEndOfInterrupt);
    self->inHandler.store(false);
    self->calls.fetch_add(1);
  }
};

// Drives the clock one interrupt at a time on its own thread until stopped.
class Driver {
 public:
  explicit Driver(EmulatedPc& pc)
      : thread_([this, &pc] {
          while (!stop_.load()) pc.RunInterrupts(1);
        }) {}
  ~Driver() { Stop(); }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

template <typename Condition>
bool WaitFor(Condition done) {
  const auto end = Clock::now() + kDeadline;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

void Program1193(EmulatedPc& pc) {
  pc.bus().out8(kPitModePort, 0x36);
  pc.bus().out8(kPitChannel0Port, 0xA9);
  pc.bus().out8(kPitChannel0Port, 0x04);
}

TEST(EmulatedPcThreads, GuardExcludesDeliveryFromTheDrivingThread) {
  EmulatedPc pc;
  Watcher w;
  w.pc = &pc;
  pc.SetVector(kTimerVector, InterruptVector{&Watcher::Handler, &w});
  Program1193(pc);
  Driver driver(pc);

  for (int round = 0; round < 50; ++round) {
    uint64_t before;
    {
      InterruptGuard guard(pc);
      ASSERT_FALSE(w.inHandler.load()) << "a handler was still running inside the guard";
      before = w.calls.load();
      // Time moves on while the guard holds: a request is raised (the controller's request
      // register shows it), and must wait.
      ASSERT_TRUE(WaitFor([&] { return (pc.bus().in8(kPicCommandPort) & 0x01) != 0; }));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      EXPECT_EQ(w.calls.load(), before) << "delivered inside the guard, round " << round;
      EXPECT_FALSE(w.inHandler.load());
    }
    // Released: the waiting request comes.
    ASSERT_TRUE(WaitFor([&] { return w.calls.load() > before; })) << "round " << round;
  }
  driver.Stop();
  pc.RunFor(0);  // serve a request the driver raised last
  // Nothing was lost or served twice: the driver never raised a second request over a waiting one.
  EXPECT_EQ(w.calls.load(), pc.interruptsRaised());
}

TEST(EmulatedPcThreads, DisableWaitsForTheRunningHandlerToFinish) {
  EmulatedPc pc;
  Watcher w;
  w.pc = &pc;
  w.work = std::chrono::microseconds(2000);
  pc.SetVector(kTimerVector, InterruptVector{&Watcher::Handler, &w});
  Program1193(pc);
  Driver driver(pc);

  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(WaitFor([&] { return w.inHandler.load(); }));
    pc.DisableInterrupts();
    EXPECT_FALSE(w.inHandler.load()) << "round " << round;
    const uint64_t calls = w.calls.load();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    EXPECT_EQ(w.calls.load(), calls);
    pc.EnableInterrupts();
  }
}

TEST(EmulatedPcThreads, BiosHandlerKeepsCountUnderAForegroundThatTogglesTheFlag) {
  EmulatedPc pc;
  Program1193(pc);
  Driver driver(pc);
  for (int i = 0; i < 2000; ++i) {
    InterruptGuard guard(pc);
  }
  ASSERT_TRUE(WaitFor([&] { return pc.interruptsRaised() >= 500; }));
  driver.Stop();
  pc.RunFor(0);
  EXPECT_EQ(pc.biosHandlerCalls(), pc.interruptsRaised());
}

}  // namespace
}  // namespace trombulato
