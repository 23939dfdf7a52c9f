// The real-time drivers on the wall clock: the sound device's callback (SDL's dummy driver) or the
// pacing thread runs the machine, while the foreground programs the card. Bounds are generous:
// the machine running these may be loaded.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/audio/realtime_driver.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"
#include "tests/support/temp_folder.h"

namespace trombulato {
namespace {

using std::chrono::milliseconds;

struct Machine {
  Machine() {
    card.MapOn(pc.bus());
    pc.AttachAudio(&card);
    Reg8(0x4C, 0x03);
    Reg8(0x0E, 0xD3);
    pc.bus().out8(kPitModePort, 0x36);
    pc.bus().out8(kPitChannel0Port, 1193 & 0xFF);
    pc.bus().out8(kPitChannel0Port, 1193 >> 8);
  }
  void Reg8(uint8_t reg, uint8_t value) {
    pc.bus().out8(0x220 + 0x103, reg);
    pc.bus().out8(0x220 + 0x105, value);
  }
  EmulatedPc pc;
  Gf1Card card;
};

void UseDriver(const char* name) {
  setenv("SDL_AUDIODRIVER", name, 1);
}

TEST(AudioRealTime, DummyDeviceDeliversAboutAThousandInterruptsASecond) {
  UseDriver("dummy");
  Machine m;
  RealTimeDriver driver(m.pc, m.card);
  ASSERT_TRUE(driver.Start());
  ASSERT_EQ(driver.mode(), RealTimeDriver::Mode::kDevice) << driver.error();
  std::this_thread::sleep_for(milliseconds(1000));
  driver.Stop();
  EXPECT_EQ(driver.mode(), RealTimeDriver::Mode::kStopped);
  const uint64_t n = m.pc.interruptsRaised();
  EXPECT_GT(n, 500u);
  EXPECT_LT(n, 2000u);
  // The machine stands still after the stop.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(m.pc.interruptsRaised(), n);
}

TEST(AudioRealTime, MissingDeviceFallsBackToThePacingThread) {
  UseDriver("no-such-driver");
  Machine m;
  RealTimeDriver driver(m.pc, m.card);
  ASSERT_TRUE(driver.Start());
  EXPECT_EQ(driver.mode(), RealTimeDriver::Mode::kPacing);
  // SDL's reason, for the host to tell its user.
  EXPECT_NE(driver.deviceError(), "");
  EXPECT_EQ(driver.deviceDriver(), "");
  std::this_thread::sleep_for(milliseconds(1000));
  driver.Stop();
  EXPECT_GT(m.pc.interruptsRaised(), 700u);
  EXPECT_LT(m.pc.interruptsRaised(), 1500u);
}

TEST(AudioRealTime, PauseStopsTheMachinesClock) {
  for (const bool device : {true, false}) {
    UseDriver("dummy");
    Machine m;
    RealTimeOptions options;
    options.useDevice = device;
    RealTimeDriver driver(m.pc, m.card, options);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver.Start());
    std::this_thread::sleep_for(milliseconds(250));
    driver.Pause();
    const auto pausedAfter = std::chrono::steady_clock::now() - start;
    std::this_thread::sleep_for(milliseconds(100));  // a callback under way may still finish
    const uint64_t atPause = m.pc.interruptsRaised();
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(m.pc.interruptsRaised(), atPause) << (device ? "device" : "pacing");
    if (!device) {
      // The pacing clock stops at the pause's moment, not at its last wake before it.
      const auto ms = std::chrono::duration_cast<milliseconds>(pausedAfter).count();
      EXPECT_NEAR(double(atPause), double(ms), 60.0);
    }
    driver.Resume();
    std::this_thread::sleep_for(milliseconds(300));
    driver.Stop();
    EXPECT_GT(m.pc.interruptsRaised(), atPause + 100) << (device ? "device" : "pacing");
  }
}

// A seek: the foreground runs the machine forward itself while the clock is held, paused or not,
// and the clock then goes on from there without making up for the time the seek took.
TEST(AudioRealTime, RunUnheardRunsTheMachineOnTheCallersThreadWithTheClockHeld) {
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "device" : "pacing");
    UseDriver("dummy");
    Machine m;
    RealTimeOptions options;
    options.useDevice = device;
    RealTimeDriver driver(m.pc, m.card, options);
    ASSERT_TRUE(driver.Start());
    if (device) {
      EXPECT_EQ(driver.deviceDriver(), "dummy");
      EXPECT_EQ(driver.deviceError(), "");
    }
    std::this_thread::sleep_for(milliseconds(100));
    uint64_t during = 0;
    const uint64_t before = m.pc.interruptsRaised();
    driver.RunUnheard([&] {
      const uint64_t start = m.pc.interruptsRaised();
      m.pc.RunInterrupts(5000);
      // Nobody else moves the machine meanwhile, however long the seek takes.
      std::this_thread::sleep_for(milliseconds(300));
      during = m.pc.interruptsRaised() - start;
    });
    EXPECT_EQ(during, 5000u);
    std::this_thread::sleep_for(milliseconds(200));
    const uint64_t since = m.pc.interruptsRaised() - before - 5000;
    EXPECT_LT(since, 450u) << "the 300 ms of the seek are not made up";
    EXPECT_GT(since, 50u) << "the clock goes on";

    driver.Pause();
    std::this_thread::sleep_for(milliseconds(100));
    const uint64_t paused = m.pc.interruptsRaised();
    driver.RunUnheard([&] { m.pc.RunInterrupts(1000); });
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(m.pc.interruptsRaised(), paused + 1000) << "still paused after the seek";
    driver.Stop();
  }
}

TEST(AudioRealTime, PacingWritesWhatItPlaysToAFile) {
  Machine m;
  RealTimeOptions options;
  options.useDevice = false;
  options.latency = Latency::kLive;  // the time run at the stop is at most a short period behind
  // A folder of its own: the suites of several builds may run at once.
  const testing::TempFolder folder;
  options.filePath = folder.path / "pacing.wav";
  RealTimeDriver driver(m.pc, m.card, options);
  ASSERT_TRUE(driver.Start());
  std::this_thread::sleep_for(milliseconds(500));
  driver.Stop();
  const double seconds = double(m.pc.now()) / kTimeUnitsPerSecond;
  SF_INFO info{};
  SNDFILE* file = sf_open(options.filePath.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_NEAR(double(info.frames), seconds * 48000, 100);  // the machine's time, converted
  EXPECT_GT(seconds, 0.3);
  sf_close(file);

  RealTimeOptions bad;
  bad.filePath = "/nonexistent-folder/x.wav";
  RealTimeDriver refused(m.pc, m.card, bad);
  EXPECT_FALSE(refused.Start());
  EXPECT_EQ(refused.mode(), RealTimeDriver::Mode::kStopped);
}

TEST(AudioRealTime, TheLatencyGivesTheBuffer) {
  struct Case {
    Latency latency;
    unsigned rate;
    unsigned frames;
  };
  for (const Case c : {Case{Latency::kBackground, 48000, 8192},
                       {Latency::kBackground, 44100, 8192},
                       {Latency::kBackground, 96000, 16384},
                       {Latency::kBackground, 30870, 8192},
                       {Latency::kLive, 48000, 512},
                       {Latency::kLive, 44100, 512},
                       {Latency::kLive, 96000, 1024}}) {
    EXPECT_EQ(DeviceBufferFrames(c.latency, c.rate), c.frames) << c.rate;
  }
}

// The clock's thread runs the machine a buffer at a time, on the device's thread and on the
// pacing thread alike: over a second the machine moves on in about six jumps for the background's
// buffer, and in some ninety for the live one's.
TEST(AudioRealTime, TheMachineRunsABufferAtATime) {
  UseDriver("dummy");
  for (const bool device : {true, false}) {
    for (const Latency latency : {Latency::kBackground, Latency::kLive}) {
      const bool live = latency == Latency::kLive;
      SCOPED_TRACE(std::string(device ? "device, " : "pacing, ") + (live ? "live" : "background"));
      Machine m;
      RealTimeOptions options;
      options.useDevice = device;
      options.latency = latency;
      RealTimeDriver driver(m.pc, m.card, options);
      ASSERT_TRUE(driver.Start());
      ASSERT_EQ(driver.mode(),
                device ? RealTimeDriver::Mode::kDevice : RealTimeDriver::Mode::kPacing);
      std::this_thread::sleep_for(milliseconds(200));
      unsigned jumps = 0;
      uint64_t seen = m.pc.interruptsRaised();
      const auto end = std::chrono::steady_clock::now() + milliseconds(1000);
      while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(milliseconds(2));
        const uint64_t now = m.pc.interruptsRaised();
        jumps += now != seen;
        seen = now;
      }
      driver.Stop();
      if (live) {
        EXPECT_GT(jumps, 30u);
      } else {
        EXPECT_GE(jumps, 3u);
        EXPECT_LE(jumps, 12u);
      }
    }
  }
}

// A handler that acknowledges and writes the card, as the player's output stages do.
struct CardWritingHandler {
  PortBus* bus;
  static void Run(void* context) {
    auto* self = static_cast<CardWritingHandler*>(context);
    self->bus->out8(kPicCommandPort, kEndOfInterrupt);
    for (uint8_t v = 0; v < 8; ++v) {
      self->bus->out8(0x220 + 0x102, v);
      self->bus->out8(0x220 + 0x103, 0x09);
      self->bus->out16(0x220 + 0x104, 0x8000);
      self->bus->out8(0x220 + 0x103, 0x00);
      self->bus->out8(0x220 + 0x105, 0x08);
    }
  }
};

TEST(AudioRealTime, ForegroundAndInterruptShareTheCard) {
  UseDriver("dummy");
  for (const bool device : {true, false}) {
    Machine m;
    CardWritingHandler handler{&m.pc.bus()};
    m.pc.SetVector(kTimerVector, InterruptVector{&CardWritingHandler::Run, &handler});
    RealTimeOptions options;
    options.useDevice = device;
    RealTimeDriver driver(m.pc, m.card, options);
    ASSERT_TRUE(driver.Start());
    // The foreground holds interrupts off around its select-then-data sequences.
    const auto end = std::chrono::steady_clock::now() + milliseconds(300);
    unsigned mismatches = 0;
    while (std::chrono::steady_clock::now() < end) {
      InterruptGuard guard(m.pc);
      m.pc.bus().out8(0x220 + 0x102, 20);
      m.pc.bus().out8(0x220 + 0x103, 0x01);
      m.pc.bus().out16(0x220 + 0x104, 0x1234);
      m.pc.bus().out8(0x220 + 0x103, 0x81);
      mismatches += m.pc.bus().in16(0x220 + 0x104) != 0x1234;
    }
    driver.Stop();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(m.pc.interruptsRaised(), 50u);
  }
}

}  // namespace
}  // namespace trombulato
