// The card on the machine's timeline: frames and timer interrupts fall at their exact times, and
// a register write made by the interrupt lands at the right frame, however the time is cut.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/pc.h"

namespace trombulato {
namespace {

constexpr uint16_t kBase = 0x220;
constexpr unsigned kVoices = 20;
constexpr uint32_t kDivisor = 1193;
constexpr size_t kTenSecondsOfFrames = 308700;  // 10 s at 617,400 / 20

// The voice's volume after the interrupt with this number: it steps through distinct levels.
uint16_t VolumeAfter(uint64_t interrupts) {
  return static_cast<uint16_t>(0x800 + (interrupts % 29) * 0x40);
}

// A timer handler that acknowledges and then sets voice 0's volume from its own count.
struct VolumeHandler {
  PortBus* bus;
  uint64_t calls = 0;
  static void Run(void* context) {
    auto* self = static_cast<VolumeHandler*>(context);
    ++self->calls;
    self->bus->out8(kPicCommandPort, kEndOfInterrupt);
    self->bus->out8(kBase + 0x102, 0);
    self->bus->out8(kBase + 0x103, 0x09);
    self->bus->out16(kBase + 0x104, static_cast<uint16_t>(VolumeAfter(self->calls) << 4));
  }
};

struct Rig {
  Rig() {
    card.SetDcFilter(false);
    card.MapOn(pc.bus());
    pc.AttachAudio(&card);
    PortBus& bus = pc.bus();
    auto reg8 = [&](uint8_t reg, uint8_t value) {
      bus.out8(kBase + 0x103, reg);
      bus.out8(kBase + 0x105, value);
    };
    reg8(0x4C, 0x03);
    reg8(0x0E, 0xC0 | (kVoices - 1));
    bus.out8(kBase + 0x103, 0x43);  // card byte 0 := 64, a constant level for the stopped voice 0
    bus.out16(kBase + 0x104, 0);
    reg8(0x44, 0);
    bus.out8(kBase + 0x107, 64);
    bus.out8(kBase + 0x102, 0);
    bus.out8(kBase + 0x103, 0x09);
    bus.out16(kBase + 0x104, static_cast<uint16_t>(VolumeAfter(0) << 4));
    handler.bus = &bus;
    pc.SetVector(kTimerVector, InterruptVector{&VolumeHandler::Run, &handler});
    pc.SetFrameSink([this](const int16_t* stereo, size_t frames, unsigned divisor) {
      EXPECT_EQ(divisor, kVoices);
      left.reserve(kTenSecondsOfFrames);
      for (size_t i = 0; i < frames; ++i) left.push_back(stereo[2 * i]);
    });
    bus.out8(kPitModePort, 0x36);
    bus.out8(kPitChannel0Port, kDivisor & 0xFF);
    bus.out8(kPitChannel0Port, kDivisor >> 8);
  }

  EmulatedPc pc;
  Gf1Card card{kBase};
  VolumeHandler handler;
  std::vector<int16_t> left;
};

// What frame j must hold: the level set by the last interrupt at or before its time.
std::vector<int16_t> ExpectedLeft(size_t frames) {
  std::vector<int16_t> out(frames);
  for (size_t j = 0; j < frames; ++j) {
    const uint64_t frameTime = uint64_t{j} * kVoices * kPitInputHz;
    const uint64_t interrupts = frameTime / (uint64_t{kDivisor} * kChipClockHz);
    const unsigned v = VolumeAfter(interrupts);
    const double gain = (256.0 + (v & 0xFF)) / 512.0 * std::pow(2.0, (v >> 8) - 15.0);
    out[j] = static_cast<int16_t>(std::floor(64 * 256 * gain));
  }
  return out;
}

TEST(Gf1Timeline, TenSecondsAreExactHoweverTheTimeIsCut) {
  const uint64_t tenSeconds = 10 * kTimeUnitsPerSecond;
  const std::vector<int16_t> expected = ExpectedLeft(kTenSecondsOfFrames);
  struct Cut {
    const char* name;
    std::vector<uint64_t> pieces;  // cycled until ten seconds are reached
  };
  const Cut cuts[] = {
      {"whole", {tenSeconds}},
      {"milliseconds", {kTimeUnitsPerSecond / 1000}},
      {"ragged", {1, 12345678901, 999, kTimeUnitsPerSecond / 7, 31 * kVoices * kPitInputHz}},
  };
  // Locked as for real time, and with the locks left out as the offline render runs it.
  for (const bool oneThread : {false, true}) {
    SCOPED_TRACE(oneThread ? "one thread" : "locked");
    for (const Cut& cut : cuts) {
      Rig rig;
      rig.pc.SetOneThread(oneThread);
      uint64_t done = 0;
      for (size_t i = 0; done < tenSeconds; ++i) {
        const uint64_t piece = std::min(cut.pieces[i % cut.pieces.size()], tenSeconds - done);
        rig.pc.RunFor(piece);
        done += piece;
      }
      EXPECT_EQ(rig.pc.interruptsRaised(), 10001u) << cut.name;
      EXPECT_EQ(rig.handler.calls, 10001u) << cut.name;
      EXPECT_EQ(rig.card.FramesRendered(), kTenSecondsOfFrames) << cut.name;
      EXPECT_TRUE(rig.left == expected) << cut.name;
    }
  }
}

TEST(Gf1Timeline, DevicePullsGiveTheSameFramesAndInterrupts) {
  const std::vector<int16_t> expected = ExpectedLeft(kTenSecondsOfFrames);
  for (const std::vector<size_t>& pulls :
       {std::vector<size_t>{512}, std::vector<size_t>{1, 7, 333, 4096, 50}}) {
    Rig rig;
    std::vector<int16_t> stereo(2 * 4096);
    std::vector<int16_t> left;
    for (size_t i = 0; left.size() < kTenSecondsOfFrames; ++i) {
      const size_t want = std::min(pulls[i % pulls.size()], kTenSecondsOfFrames - left.size());
      const size_t got = rig.pc.RenderFrames(stereo.data(), want);
      ASSERT_GT(got, 0u);
      for (size_t k = 0; k < got; ++k) left.push_back(stereo[2 * k]);
    }
    EXPECT_EQ(rig.pc.interruptsRaised(), 10001u);
    EXPECT_EQ(rig.card.FramesRendered(), kTenSecondsOfFrames);
    EXPECT_TRUE(left == expected);
  }
}

}  // namespace
}  // namespace trombulato
