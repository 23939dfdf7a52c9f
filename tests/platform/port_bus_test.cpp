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
