// The real-time run is the offline render: what the driver plays (written beside the device, or
// by the pacing thread) holds, window by 100 ms window, the frames the same machine gives in
// virtual time, whatever buffer the clock runs it in. A handler that changes the card at every
// interrupt makes any interrupt that lands at another frame show in the sound.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/rate_converter.h"
#include "platform/audio/realtime_driver.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"
#include "tests/support/temp_folder.h"

namespace trombulato {
namespace {

constexpr uint16_t kBase = 0x220;
constexpr size_t kWindowFrames = 4800;  // 100 ms at 48 kHz

// Acknowledges, then steps voice 0's volume by its own count: a level for each interrupt.
struct SteppingHandler {
  PortBus* bus = nullptr;
  uint64_t calls = 0;
  static void Run(void* context) {
    auto* self = static_cast<SteppingHandler*>(context);
    ++self->calls;
    self->bus->out8(kPicCommandPort, kEndOfInterrupt);
    self->bus->out8(kBase + 0x102, 0);
    self->bus->out8(kBase + 0x103, 0x09);
    self->bus->out16(kBase + 0x104, static_cast<uint16_t>((0x900 + self->calls % 37 * 0x30) << 4));
  }
};

struct Rig {
  Rig() {
    card.MapOn(pc.bus());
    pc.AttachAudio(&card);
    PortBus& bus = pc.bus();
    auto reg8 = [&](uint8_t reg, uint8_t value) {
      bus.out8(kBase + 0x103, reg);
      bus.out8(kBase + 0x105, value);
    };
    reg8(0x4C, 0x03);
    reg8(0x0E, 0xC0 | 19);          // 20 voices
    bus.out8(kBase + 0x103, 0x43);  // card byte 0 := 100: voice 0, stopped there, sounds it
    bus.out16(kBase + 0x104, 0);
    reg8(0x44, 0);
    bus.out8(kBase + 0x107, 100);
    handler.bus = &bus;
    pc.SetVector(kTimerVector, InterruptVector{&SteppingHandler::Run, &handler});
    bus.out8(kPitModePort, 0x36);
    bus.out8(kPitChannel0Port, 1193 & 0xFF);
    bus.out8(kPitChannel0Port, 1193 >> 8);
  }
  EmulatedPc pc;
  Gf1Card card{kBase};
  SteppingHandler handler;
};

std::vector<int16_t> ReadWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> frames(2 * static_cast<size_t>(info.frames));
  sf_readf_short(file, frames.data(), info.frames);
  sf_close(file);
  return frames;
}

// The same machine's first `chipFrames` card frames in virtual time, converted as the driver
// converts them.
std::vector<int16_t> Offline(uint64_t chipFrames) {
  Rig rig;
  rig.pc.SetOneThread(true);
  RateConverter converter(48000);
  std::vector<int16_t> out;
  rig.pc.SetFrameSink([&](const int16_t* stereo, size_t frames, unsigned divisor) {
    converter.Push(stereo, frames, ChipRateForDivisor(divisor), out);
  });
  rig.pc.RunFor(chipFrames * 20 * kPitInputHz);
  rig.pc.FlushFrames();
  converter.Finish(out);
  return out;
}

TEST(RealTimeTracking, EveryWindowIsTheOfflineRendersWhateverTheBuffer) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    const char* name;
    bool device;
    Latency latency;
  };
  for (const Case c : {Case{"device, background", true, Latency::kBackground},
                       Case{"device, live", true, Latency::kLive},
                       Case{"pacing, background", false, Latency::kBackground}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    RealTimeOptions options;
    options.useDevice = c.device;
    options.latency = c.latency;
    // A folder of its own: the suites of several builds may run at once.
    const testing::TempFolder folder;
    options.filePath = folder.path / "realtime_tracking.wav";
    RealTimeDriver driver(rig.pc, rig.card, options);
    ASSERT_TRUE(driver.Start());
    ASSERT_EQ(driver.mode(),
              c.device ? RealTimeDriver::Mode::kDevice : RealTimeDriver::Mode::kPacing);
    // Until the clock has run the machine through 0.7 s of frames (a loaded machine may take
    // longer than that).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rig.card.FramesRendered() < 21609 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(driver.Stop());
    const std::vector<int16_t> played = ReadWav(options.filePath);
    const std::vector<int16_t> offline = Offline(rig.card.FramesRendered());

    // The whole windows the run played (at least half a second of them), each one the same.
    const size_t windows = played.size() / 2 / kWindowFrames;
    ASSERT_GE(windows, 5u);
    ASSERT_GE(offline.size(), played.size());
    size_t differing = 0;
    for (size_t w = 0; w < windows; ++w) {
      const auto from = static_cast<std::ptrdiff_t>(2 * w * kWindowFrames);
      const auto to = from + static_cast<std::ptrdiff_t>(2 * kWindowFrames);
      if (!std::equal(played.begin() + from, played.begin() + to, offline.begin() + from)) {
        ADD_FAILURE() << "window " << w << " (from " << w * 100 << " ms) differs";
        if (++differing == 3) break;
      }
    }
  }
}

}  // namespace
}  // namespace trombulato
