// The port bus: mapped devices, the floating bus behind unmapped ports, and the recording bus.

#include "platform/port_bus.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/recording_bus.h"

namespace trombulato {
namespace {

using Log = std::vector<PortAccess>;

// A device that answers every read with its port's low byte plus `tag` and keeps what it sees.
class Probe : public PortDevice {
 public:
  explicit Probe(uint8_t tag = 0) : tag_(tag) {}
  uint8_t in8(uint16_t port) override {
    seen.push_back(R8(port, 0));
    return static_cast<uint8_t>(port + tag_);
  }
  void out8(uint16_t port, uint8_t value) override { seen.push_back(W8(port, value)); }
  Log seen;

 private:
  uint8_t tag_;
};

// A device that takes 16-bit accesses whole, as the card's data port does.
class WideProbe : public Probe {
 public:
  uint16_t in16(uint16_t port) override {
    seen.push_back(R16(port, 0));
    return 0xBEEF;
  }
  void out16(uint16_t port, uint16_t value) override { seen.push_back(W16(port, value)); }
};

TEST(MappedBus, UnmappedPortsFloatHighAndDropWrites) {
  MappedBus bus;
  Probe probe;
  bus.Map(0x220, 0x22F, probe);
  EXPECT_EQ(bus.in8(0x21F), 0xFF);
  EXPECT_EQ(bus.in16(0x230), 0xFFFF);
  EXPECT_EQ(bus.in8(0x0000), 0xFF);
  EXPECT_EQ(bus.in16(0xFFFF), 0xFFFF);
  bus.out8(0x21F, 1);
  bus.out16(0x230, 0x1234);
  EXPECT_TRUE(probe.seen.empty());
}

TEST(MappedBus, RangeIsInclusiveAndDeviceSeesFullPortNumbers) {
  MappedBus bus;
  Probe probe;
  bus.Map(0x220, 0x22F, probe);
  EXPECT_EQ(bus.in8(0x220), 0x20);
  EXPECT_EQ(bus.in8(0x22F), 0x2F);
  bus.out8(0x225, 0x42);
  EXPECT_EQ(probe.seen, (Log{R8(0x220, 0), R8(0x22F, 0), W8(0x225, 0x42)}));
}

TEST(MappedBus, SixteenBitAccessSplitsLowByteFirstUnlessTheDeviceTakesItWhole) {
  MappedBus bus;
  Probe narrow;
  WideProbe wide;
  bus.Map(0x40, 0x43, narrow);
  bus.Map(0x324, 0x325, wide);

  EXPECT_EQ(bus.in16(0x40), 0x4140);
  bus.out16(0x42, 0xA1B2);
  EXPECT_EQ(narrow.seen, (Log{R8(0x40, 0), R8(0x41, 0), W8(0x42, 0xB2), W8(0x43, 0xA1)}));

  EXPECT_EQ(bus.in16(0x324), 0xBEEF);
  bus.out16(0x324, 0x1234);
  EXPECT_EQ(wide.seen, (Log{R16(0x324, 0), W16(0x324, 0x1234)}));
}

TEST(MappedBus, LaterMapWinsAndUnmapUncovers) {
  MappedBus bus;
  Probe below(0x00), above(0x80);
  bus.Map(0x100, 0x1FF, below);
  bus.Map(0x180, 0x18F, above);
  EXPECT_EQ(bus.in8(0x17F), 0x7F);
  EXPECT_EQ(bus.in8(0x180), 0x00);  // 0x80 + 0x80
  EXPECT_EQ(bus.in8(0x190), 0x90);
  bus.Unmap(above);
  EXPECT_EQ(bus.in8(0x180), 0x80);
  bus.Unmap(below);
  EXPECT_EQ(bus.in8(0x180), 0xFF);
}

// A device that takes runs whole, and keeps how many writes each one stood for.
class RunProbe : public WideProbe {
 public:
  void WriteRun(const PortWriteRun& run) override {
    runs.push_back(run.pattern.size() * run.data.size());
  }
  std::vector<size_t> runs;
};

using Source = PortWriteRun::Source;

// Per element: a fixed byte, the counter's low word and its bits 23..16, and the element.
const PortWriteRun::Step kRunPattern[] = {
    {0x323, 8, Source::kFixed, 0x43},
    {0x324, 16, Source::kCounterLow, 0},
    {0x325, 8, Source::kCounterHigh, 0},
    {0x327, 8, Source::kData, 0},
};
const uint8_t kRunData[] = {0xA0, 0xA1, 0xA2};

// The counter carried over a 64 KB line and past bit 23 (whose carry the high byte drops).
Log RunWrites(uint32_t counter) {
  Log out;
  for (uint32_t u = 0; u < 3; ++u) {
    const uint32_t at = counter + u;
    out.insert(out.end(), {W8(0x323, 0x43), W16(0x324, at & 0xFFFF), W8(0x325, (at >> 16) & 0xFF),
                           W8(0x327, kRunData[u])});
  }
  return out;
}

TEST(PortWriteRun, StandsForEachWriteInOrder) {
  for (const uint32_t counter : {0x0FFFFu, 0xFFFFFFu, 0x12345u}) {
    SCOPED_TRACE(counter);
    const PortWriteRun run{kRunPattern, counter, kRunData};
    Log seen;
    run.Expand([&](uint16_t port, uint8_t width, uint16_t value) {
      seen.push_back({PortAccess::kWrite, width, port, value});
    });
    EXPECT_EQ(seen, RunWrites(counter));
  }
}

TEST(MappedBus, HandsARunWholeOnlyToTheOneDeviceOfAllItsPorts) {
  const PortWriteRun run{kRunPattern, 0xFFFF, kRunData};
  {
    MappedBus bus;
    RunProbe card;
    bus.Map(0x320, 0x32F, card);
    bus.WriteRun(run);
    EXPECT_EQ(card.runs, std::vector<size_t>{12});
    EXPECT_TRUE(card.seen.empty());
  }
  {
    // Two devices share the ports: each write goes to its own, one by one, in order.
    MappedBus bus;
    RunProbe low;
    RunProbe high;
    bus.Map(0x320, 0x32F, low);
    bus.Map(0x325, 0x327, high);
    bus.WriteRun(run);
    EXPECT_TRUE(low.runs.empty());
    EXPECT_TRUE(high.runs.empty());
    Log toLow;
    Log toHigh;
    for (const PortAccess& a : RunWrites(0xFFFF)) (a.port < 0x325 ? toLow : toHigh).push_back(a);
    EXPECT_EQ(low.seen, toLow);
    EXPECT_EQ(high.seen, toHigh);
  }
  {
    // A device of the plain kind makes the writes itself; a port nobody answers drops its own.
    MappedBus bus;
    WideProbe plain;
    bus.Map(0x320, 0x325, plain);
    bus.WriteRun(run);
    Log expected;
    for (const PortAccess& a : RunWrites(0xFFFF)) {
      if (a.port <= 0x325) expected.push_back(a);
    }
    EXPECT_EQ(plain.seen, expected);
  }
}

TEST(RecordingBus, LogsARunAsItsWritesAndPassesThemOn) {
  MappedBus inner;
  RunProbe card;
  inner.Map(0x320, 0x32F, card);
  RecordingBus bus(&inner);
  bus.WriteRun(PortWriteRun{kRunPattern, 0x12345, kRunData});
  EXPECT_EQ(bus.log(), RunWrites(0x12345));
  EXPECT_EQ(card.seen, RunWrites(0x12345));
}

TEST(RecordingBus, LogsEveryAccessInOrder) {
  RecordingBus bus;
  bus.out8(0x322, 3);
  bus.out16(0x324, 0x8A00);
  EXPECT_EQ(bus.in8(0x325), 0xFF);  // nothing behind it: a floating bus
  EXPECT_EQ(bus.in16(0x324), 0xFFFF);
  EXPECT_EQ(bus.log(),
            (Log{W8(0x322, 3), W16(0x324, 0x8A00), R8(0x325, 0xFF), R16(0x324, 0xFFFF)}));
  bus.Clear();
  EXPECT_TRUE(bus.log().empty());
}

TEST(RecordingBus, ScriptedReadsComeFirstInFirstOutPerPort) {
  MappedBus inner;
  Probe probe;
  inner.Map(0x300, 0x3FF, probe);
  RecordingBus bus(&inner);
  bus.ScriptRead(0x305, 0x11);
  bus.ScriptRead(0x305, 0x1FF);  // an 8-bit read keeps the low byte
  bus.ScriptRead(0x304, 0xCAFE);
  EXPECT_EQ(bus.in8(0x307), 0x07);  // another port: the inner bus answers
  EXPECT_EQ(bus.in8(0x305), 0x11);
  EXPECT_EQ(bus.in8(0x305), 0xFF);
  EXPECT_EQ(bus.in8(0x305), 0x05);  // the script is used up
  EXPECT_EQ(bus.in16(0x304), 0xCAFE);
  EXPECT_EQ(bus.log(), (Log{R8(0x307, 0x07), R8(0x305, 0x11), R8(0x305, 0xFF), R8(0x305, 0x05),
                            R16(0x304, 0xCAFE)}));
  // Scripted reads do not reach the device.
  EXPECT_EQ(probe.seen, (Log{R8(0x307, 0), R8(0x305, 0)}));
}

TEST(RecordingBus, WritesPassThroughAlsoWhileNotRecording) {
  MappedBus inner;
  Probe probe;
  inner.Map(0x20, 0x21, probe);
  RecordingBus bus(&inner);
  bus.SetRecording(false);
  bus.out8(0x20, 0x20);
  EXPECT_EQ(bus.in8(0x21), 0x21);
  bus.SetRecording(true);
  bus.out8(0x21, 0xFE);
  EXPECT_EQ(bus.log(), Log{W8(0x21, 0xFE)});
  EXPECT_EQ(probe.seen, (Log{W8(0x20, 0x20), R8(0x21, 0), W8(0x21, 0xFE)}));
}

}  // namespace
}  // namespace trombulato
