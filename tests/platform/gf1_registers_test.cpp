// The card's ports and registers: what reads back, what the reset gate drops, where it answers.

#include <gtest/gtest.h>

#include "tests/platform/gf1_fixture.h"

namespace trombulato {
namespace {

using testing::CardOnBus;

TEST(Gf1Ports, CardAnswersOnlyAtItsOwnBase) {
  CardOnBus gus(0x240);
  gus.bus.out8(0x220 + 0x103, 0x4C);  // nothing at 0x220: dropped
  EXPECT_EQ(gus.bus.in8(0x220 + 0x103), 0xFF);
  EXPECT_EQ(gus.bus.in8(0x220 + 0x102), 0xFF);
  EXPECT_EQ(gus.bus.in16(0x220 + 0x104), 0xFFFF);
  gus.bus.out8(0x220 + 0x103, 0x4C);
  gus.bus.out8(0x220 + 0x105, 0x03);
  EXPECT_EQ(gus.card.ResetRegister(), 0x00);

  gus.bus.out8(0x240 + 0x103, 0x8E);
  EXPECT_EQ(gus.bus.in8(0x240 + 0x103), 0x8E);
  EXPECT_EQ(gus.bus.in8(0x240 + 0x105), 0xCD);  // 14 voices at power-on
}

TEST(Gf1Ports, FixedReadsAndLatches) {
  CardOnBus gus;
  EXPECT_EQ(gus.bus.in8(0x220), 0xFF);  // the mix latch cannot be read
  EXPECT_EQ(gus.bus.in8(0x226), 0x00);  // no interrupt pending
  EXPECT_EQ(gus.bus.in8(0x22F), 0xFF);  // other ports of the range float
  EXPECT_EQ(gus.bus.in8(0x220 + 0x10F), 0xFF);
  EXPECT_EQ(gus.bus.in8(0x220 + 0x110), 0xFF);  // beyond the card's range: nothing there
  gus.bus.out8(0x220, 0x03);
  EXPECT_EQ(gus.card.MixControl(), 0x03);
  gus.Voice(0xE5);  // the latch keeps all eight bits; the low five select
  EXPECT_EQ(gus.bus.in8(0x322), 0xE5);
}

TEST(Gf1Registers, GlobalReadBacks) {
  CardOnBus gus;
  gus.Write8(0x4C, 0x01);
  struct Case {
    uint8_t written;
    uint8_t readBack;
    unsigned voices;
  };
  for (const Case& c : {Case{0xD3, 0xD3, 20}, Case{0xDF, 0xDF, 32}, Case{0xC0, 0xCD, 14},
                        Case{0x0D, 0xCD, 14}, Case{0xCE, 0xCE, 15}}) {
    gus.Write8(0x0E, c.written);
    EXPECT_EQ(gus.Read8(0x8E), c.readBack) << std::hex << int{c.written};
    EXPECT_EQ(gus.card.FrameDivisor(), c.voices);
  }
  gus.Write8(0x41, 0x55);
  gus.Write8(0x45, 0x55);
  gus.Write8(0x49, 0x55);
  EXPECT_EQ(gus.Read8(0x41), 0x00);  // nothing pending
  EXPECT_EQ(gus.Read8(0x45), 0x00);
  EXPECT_EQ(gus.Read8(0x49), 0x00);
  EXPECT_EQ(gus.Read8(0x8F), 0xE0);
}

TEST(Gf1Registers, VoiceRegistersReadBackAsTheChipKeepsThem) {
  CardOnBus gus;
  gus.Run();
  gus.Voice(5);
  struct Case {
    uint8_t reg;
    bool wide;
    uint16_t written;
    uint16_t read16;  // 16-bit read of reg + 0x80
  };
  const Case cases[] = {
      {0x00, false, 0x2B, 0x2B00},  // voice control as written
      {0x01, true, 0x1234, 0x1234},
      {0x02, true, 0xFFFF, 0x1FFF},  // address bits 19..7 only
      {0x03, true, 0xFFFF, 0xFFE0},  // loop bounds keep four fraction bits
      {0x05, true, 0x81FF, 0x81E0},
      {0x06, false, 0x3F, 0x3F00},
      {0x07, true, 0x4E20, 0x4E00},  // a 16-bit write stores its high byte
      {0x08, false, 0xDF, 0xDF00},
      {0x09, true, 0xDF8F, 0xDF80},  // bits 3..0 are not kept
      {0x0A, true, 0x0246, 0x0246},
      {0x0B, true, 0x8A1F, 0x8A1F},  // the current position keeps its whole fraction
      {0x0C, false, 0x07, 0x0700},
      {0x0D, false, 0x43, 0x4300},
  };
  for (const Case& c : cases) {
    if (c.wide) {
      gus.Write16(c.reg, c.written);
    } else {
      gus.Write8(c.reg, static_cast<uint8_t>(c.written));
    }
    EXPECT_EQ(gus.Read16(static_cast<uint8_t>(c.reg + 0x80)), c.read16) << int{c.reg};
    EXPECT_EQ(gus.Read8(static_cast<uint8_t>(c.reg + 0x80)), c.read16 >> 8) << int{c.reg};
    EXPECT_EQ(gus.card.VoiceRegister(5, c.reg), c.read16) << int{c.reg};
  }
  // Byte writes: the data port sets the low byte, the data-high port the high byte.
  gus.Write16(0x01, 0x1234);
  gus.bus.out8(0x220 + 0x103, 0x01);
  gus.bus.out8(0x220 + 0x104, 0xAB);
  EXPECT_EQ(gus.Read16(0x81), 0x12AB);
  gus.bus.out8(0x220 + 0x103, 0x01);
  gus.bus.out8(0x220 + 0x105, 0xCD);
  EXPECT_EQ(gus.Read16(0x81), 0xCDAB);
  // The voice-select latch picks the voice: voice 6 was not touched, voice 37 is voice 5.
  gus.Voice(6);
  EXPECT_EQ(gus.Read16(0x81), 0x0000);
  gus.Voice(37);
  EXPECT_EQ(gus.Read16(0x81), 0xCDAB);
}

TEST(Gf1Registers, ResetHoldsVoicesAndMemoryOutOfReach) {
  CardOnBus gus;  // power-on: held in reset
  gus.Voice(2);
  gus.Write16(0x01, 0x1111);
  gus.Poke(0x100, 0x55);
  EXPECT_EQ(gus.card.VoiceRegister(2, 0x01), 0x0000);
  EXPECT_EQ(gus.card.MemoryByte(0x100), 0x00);

  gus.Write8(0x4C, 0x01);
  gus.Write16(0x01, 0x2222);
  gus.Poke(0x100, 0x55);
  gus.Write8(0x4C, 0x00);  // back into reset
  EXPECT_EQ(gus.Read16(0x81), 0x0000);
  gus.Write16(0x43, 0x0100);
  EXPECT_EQ(gus.bus.in8(0x220 + 0x107), 0x00);
  gus.Write8(0x4C, 0x01);  // leaving reset changes no voice register
  EXPECT_EQ(gus.Read16(0x81), 0x2222);
  EXPECT_EQ(gus.bus.in8(0x220 + 0x107), 0x55);
}

TEST(Gf1Memory, AddressesTwentyBitsWithoutAdvancing) {
  CardOnBus gus;
  gus.Run();
  gus.Poke(0xFFFFF, 0x7F);
  gus.Write8(0x44, 0x1F);  // only the low four bits of 0x44 address the card
  EXPECT_EQ(gus.bus.in8(0x220 + 0x107), 0x7F);
  EXPECT_EQ(gus.bus.in8(0x220 + 0x107), 0x7F);  // reading does not advance
  gus.bus.out8(0x220 + 0x107, 0x80);
  EXPECT_EQ(gus.card.MemoryByte(0xFFFFF), 0x80);
  EXPECT_EQ(gus.card.MemoryByte(0x1FFFFF), 0x80);  // inspection wraps at 1 MB too
  EXPECT_EQ(gus.card.MemoryByte(0xFFFFE), 0x00);
  gus.Poke(0x12345, 0x11);
  EXPECT_EQ(gus.Read16(0x43), 0x2345);
  EXPECT_EQ(gus.Read8(0x44), 0x01);
}

}  // namespace
}  // namespace trombulato
