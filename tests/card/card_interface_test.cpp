// The card primitives, access by access on a recording bus.

#include "card/card_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "card/voice_registers.h"
#include "platform/machine.h"
#include "platform/recording_bus.h"
#include "tests/support/card_ports.h"
#include "tests/support/null_dos.h"

namespace trombulato {
namespace {

using fakes::NullDos;

using Log = std::vector<PortAccess>;

// The primitives disable nothing; a machine that fails the test if they try.
class UntouchedMachine : public Machine {
 public:
  // ADD_FAILURE marks the test as failed but lets it run on, so the access log is still compared
  // afterwards.
  void DisableInterrupts() override { ADD_FAILURE() << "a primitive disabled interrupts"; }
  void EnableInterrupts() override { ADD_FAILURE() << "a primitive enabled interrupts"; }
  InterruptVector GetVector(uint8_t) override { return {}; }
  void SetVector(uint8_t, InterruptVector) override {}
};

// A card at base port `base`; the bus has nothing behind it, so unscripted reads give 0xFF.
struct Card : card_ports::CardPorts {
  // One base feeds both the expected port numbers and the player's state, so the two sides of each
  // comparison refer to the same card.
  explicit Card(uint16_t base = 0x220) : CardPorts(base) { p.state.basePort = base; }
  // Register write and read in the card's access pattern.
  Log Reg8(uint8_t reg, uint8_t value) const { return {W8(regSel, reg), W8(dataHigh, value)}; }
  // The word goes out as a single 16-bit access at the data port, while Reg8 puts its byte on the
  // high data port. A primitive that split a word into two byte writes would not match.
  Log Reg16(uint8_t reg, uint16_t value) const { return {W8(regSel, reg), W16(data, value)}; }

  // These three stand before p because members are built in declaration order and p is constructed
  // from them.
  RecordingBus bus;
  UntouchedMachine machine;
  NullDos dos;
  Player p{bus, machine, dos};
};

Log Join(std::initializer_list<Log> parts) {
  Log out;
  for (const Log& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The parentheses select the vector constructor that makes n copies of a.
Log Repeat(PortAccess a, int n) {
  return Log(n, a);
}

// Adds each comparison as 0 or 1, so reads in the log do not count.
int Writes(const Log& log) {
  int n = 0;
  for (const PortAccess& a : log) n += a.direction == PortAccess::kWrite;
  return n;
}

TEST(CardAddressForm, HighAndLowWords) {
  struct Case {
    uint32_t address;
    uint16_t high, low;
  };
  // The high word is the address shifted right by 7, the low word its lowest seven bits shifted
  // left by 9. For 0x12345 that is 0x246 and 0x45 << 9 = 0x8A00. The pair 0x7F and 0x80 sits on
  // either side of the carry from the low word into the high one.
  const Case cases[] = {
      {0x12345, 0x0246, 0x8A00}, {0xFFFFF, 0x1FFF, 0xFE00}, {0x0, 0x0, 0x0},
      {0x7F, 0x0000, 0xFE00},    {0x80, 0x0001, 0x0000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressHighWord(c.address), c.high) << std::hex << c.address;
    EXPECT_EQ(AddressLowWord(c.address), c.low) << std::hex << c.address;
  }
  // Also holds the two functions to being usable in constant expressions.
  static_assert(AddressHighWord(0x12345) == 0x0246 && AddressLowWord(0x12345) == 0x8A00);
}

// The operations on the voice selected last, as the output stages compose their sequences: each
// is its register selections and data accesses, high word before low word, and nothing else.
TEST(CardSelectedVoice, EachOperationIsItsRegisterAccesses) {
  Card card;
  // Uses the conversion functions that CardAddressForm checks against literal words, so this test
  // adds the register numbers and the order of the accesses.
  auto address = [&](uint8_t high, uint8_t low, uint32_t a) {
    return Join({card.Reg16(high, AddressHighWord(a)), card.Reg16(low, AddressLowWord(a))});
  };
  struct Case {
    const char* name;
    std::function<void(Player&)> op;
    Log expected;
  };
  const Case cases[] = {
      {"stop", [](Player& p) { StopSelectedVoice(p); }, card.Reg8(0x00, 0x03)},
      {"start looping", [](Player& p) { StartSelectedVoice(p, 0x08); }, card.Reg8(0x00, 0x08)},
      {"ramp stop", [](Player& p) { StopSelectedRamp(p); }, card.Reg8(0x0D, 0x03)},
      {"position", [](Player& p) { WriteSelectedPosition(p, 0x12345); },
       address(0x0A, 0x0B, 0x12345)},
      {"loop start", [](Player& p) { WriteSelectedLoopStart(p, 0xFFFFF); },
       address(0x02, 0x03, 0xFFFFF)},
      {"loop end", [](Player& p) { WriteSelectedLoopEnd(p, 0x80); }, address(0x04, 0x05, 0x80)},
      {"volume", [](Player& p) { WriteSelectedVolume(p, 0xD040); }, card.Reg16(0x09, 0xD040)},
      {"frequency", [](Player& p) { WriteSelectedFrequency(p, 276); }, card.Reg16(0x01, 276)},
      // A ramp runs between the lower and the higher word; equal words count as downward.
      {"ramp up", [](Player& p) { RampSelectedVolume(p, 0xBB50, 0xBD90); },
       Join({card.Reg8(0x0D, 0x03), card.Reg16(0x07, 0xBB50), card.Reg16(0x08, 0xBD90),
             card.Reg8(0x0D, 0x00)})},
      {"ramp down", [](Player& p) { RampSelectedVolume(p, 0xBD90, 0xBB50); },
       Join({card.Reg8(0x0D, 0x03), card.Reg16(0x07, 0xBB50), card.Reg16(0x08, 0xBD90),
             card.Reg8(0x0D, 0x40)})},
      {"ramp equal", [](Player& p) { RampSelectedVolume(p, 0xC000, 0xC000); },
       Join({card.Reg8(0x0D, 0x03), card.Reg16(0x07, 0xC000), card.Reg16(0x08, 0xC000),
             card.Reg8(0x0D, 0x40)})},
  };
  for (const Case& c : cases) {
    // One card serves all the cases; without this, a case would also see the accesses of those
    // before it.
    card.bus.Clear();
    c.op(card.p);
    EXPECT_EQ(card.bus.log(), c.expected) << c.name;
  }
}

TEST(CardDelays, DelayPortIsFixedAndSettleFollowsTheBase) {
  // A base other than Card's default shows which port moves with it: IoDelay still reads 0x300,
  // while SettleDelay reads the base port itself.
  Card card(0x260);
  IoDelay(card.p);
  EXPECT_EQ(card.bus.log(), Repeat(R8(0x300, 0xFF), 7));
  card.bus.Clear();
  SettleDelay(card.p);
  EXPECT_EQ(card.bus.log(), Repeat(R8(0x260, 0xFF), 6));
  card.bus.Clear();
  WriteMixControl(card.p, 0x09);
  EXPECT_EQ(card.bus.log(), Log{W8(0x260, 0x09)});
}

TEST(CardMemory, PeekAndPokeWriteLowWordThenHighByte) {
  Card card;
  card.bus.ScriptRead(card.dram, 0x5A);
  EXPECT_EQ(DramPeek(card.p, 0x0A1234), 0x5A);
  // Address 0x0A1234 splits into the word 0x1234 for register 0x43 and the byte 0x0A for register
  // 0x44. The block transfers tested below begin with the high byte instead.
  const Log address = Join({card.Reg16(0x43, 0x1234), card.Reg8(0x44, 0x0A)});
  EXPECT_EQ(card.bus.log(), Join({address, {R8(card.dram, 0x5A)}}));

  card.bus.Clear();
  DramPoke(card.p, 0x0A1234, 0x77);
  EXPECT_EQ(card.bus.log(), Join({address, {W8(card.dram, 0x77)}}));
}

TEST(CardMemory, UploadAcrossA64KLineRewritesTheHighByteOnlyThere) {
  Card card;
  const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44};
  // The third byte lands on 0x10000, so register 0x44 is written again just before it, with 0x01.
  // The low word is written for each byte, and the mask 0x00 leaves the data as it is.
  DramUpload(card.p, bytes, 0x0FFFE, 4, 0x00);
  const Log expected = Join({
      card.Reg8(0x44, 0x00),
      card.Reg16(0x43, 0xFFFE),
      {W8(card.dram, 0x11)},
      card.Reg16(0x43, 0xFFFF),
      {W8(card.dram, 0x22)},
      card.Reg8(0x44, 0x01),
      card.Reg16(0x43, 0x0000),
      {W8(card.dram, 0x33)},
      card.Reg16(0x43, 0x0001),
      {W8(card.dram, 0x44)},
  });
  EXPECT_EQ(card.bus.log(), expected);
}

TEST(CardMemory, UploadAppliesTheXorMask) {
  Card card;
  const uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF};
  // Mask 0x80 flips the top bit of each byte: 0x00 becomes 0x80, 0x7F becomes 0xFF, 0x80 becomes
  // 0x00 and 0xFF becomes 0x7F.
  DramUpload(card.p, bytes, 0x30100, 4, 0x80);
  const Log expected = Join({
      card.Reg8(0x44, 0x03),
      card.Reg16(0x43, 0x0100),
      {W8(card.dram, 0x80)},
      card.Reg16(0x43, 0x0101),
      {W8(card.dram, 0xFF)},
      card.Reg16(0x43, 0x0102),
      {W8(card.dram, 0x00)},
      card.Reg16(0x43, 0x0103),
      {W8(card.dram, 0x7F)},
  });
  EXPECT_EQ(card.bus.log(), expected);
  EXPECT_EQ(bytes[0], 0x00);  // the source stays as it was
}

TEST(CardMemory, DownloadReadsEachByteAfterItsLowWord) {
  Card card;
  // Scripted answers for a port come back in the order they were queued, one for each read.
  for (uint16_t v : {0xA1, 0xB2, 0xC3}) card.bus.ScriptRead(card.dram, v);
  // The fourth byte is a marker: only three are requested, so 0x5C must survive.
  uint8_t out[4] = {0, 0, 0, 0x5C};
  DramDownload(card.p, out, 0x1FFFF, 3);
  const Log expected = Join({
      card.Reg8(0x44, 0x01),
      card.Reg16(0x43, 0xFFFF),
      {R8(card.dram, 0xA1)},
      card.Reg8(0x44, 0x02),
      card.Reg16(0x43, 0x0000),
      {R8(card.dram, 0xB2)},
      card.Reg16(0x43, 0x0001),
      {R8(card.dram, 0xC3)},
  });
  EXPECT_EQ(card.bus.log(), expected);
  EXPECT_THAT(out, testing::ElementsAre(0xA1, 0xB2, 0xC3, 0x5C));  // nothing beyond count
}

TEST(CardMemory, BlockEndingOnTheLineStillMovesTheHighByte) {
  Card card;
  const uint8_t bytes[] = {1, 2};
  // The two bytes fill 0x4FFFE and 0x4FFFF, so the address after the last one is 0x50000 and the
  // high byte moves to 0x05 although no data follows.
  DramUpload(card.p, bytes, 0x4FFFE, 2, 0);
  const Log log = card.bus.log();
  // Two accesses set the first high byte, three go to each of the two data bytes and two to the
  // final high byte: 2 + 6 + 2 = 10. ASSERT stops here on a mismatch, because the next line steps
  // back two entries from the end.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(Log(log.end() - 2, log.end()), card.Reg8(0x44, 0x05));
}

TEST(CardMemory, EmptyBlockTouchesNothing) {
  Card card;
  const uint8_t byte = 1;
  uint8_t out = 0;
  // With a count of zero not even the first high byte may be written, so the log has to stay
  // empty.
  DramUpload(card.p, &byte, 0x1234, 0, 0x80);
  DramDownload(card.p, &out, 0x1234, 0);
  EXPECT_TRUE(card.bus.log().empty());
  EXPECT_EQ(out, 0);
}

TEST(CardVoice, FrequencyIsRateOverThirty) {
  struct Case {
    uint16_t rate, written;
  };
  // The division drops the remainder: 29 gives 0, 30 gives 1, and 65535 gives 2184 rather than
  // 2184.5.
  const Case cases[] = {{44100, 1470}, {22050, 735}, {29, 0}, {0, 0}, {30, 1}, {65535, 2184}};
  for (const Case& c : cases) {
    Card card;
    SetVoiceFrequency(card.p, 7, c.rate);
    EXPECT_EQ(card.bus.log(), Join({{W8(card.voiceSel, 7)}, card.Reg16(0x01, c.written)}))
        << c.rate;
  }
}

TEST(CardVoice, PanAndVolumeSelectTheVoiceFirst) {
  Card card;
  // Pan goes out as a byte and volume as a word, each after one write to the voice select port;
  // without that write the value would go to whichever voice was selected last.
  SetVoicePan(card.p, 5, 7);
  EXPECT_EQ(card.bus.log(), Join({{W8(card.voiceSel, 5)}, card.Reg8(0x0C, 7)}));
  card.bus.Clear();
  SetVoiceVolume(card.p, 19, 0xBB50);
  EXPECT_EQ(card.bus.log(), Join({{W8(card.voiceSel, 19)}, card.Reg16(0x09, 0xBB50)}));
}

TEST(CardVoice, ModeReplacesLoopBitsOfTheControlRead) {
  struct Case {
    uint8_t read, modeBits, written;
  };
  // modeBits is taken as given, also outside bits 3 and 4.
  const Case cases[] = {
      {0x1B, 0x08, 0x0B}, {0x00, 0x18, 0x18}, {0xFF, 0x00, 0xE7}, {0x00, 0x81, 0x81}};
  // The expected value is (read & 0xE7) | modeBits. For 0x1B with 0x08, clearing bits 3 and 4
  // leaves 0x03, and the result is 0x0B.
  for (const Case& c : cases) {
    Card card;
    card.bus.ScriptRead(card.dataHigh, c.read);
    SetVoiceMode(card.p, 2, c.modeBits);
    // The control register is read through number 0x80 but written through 0x00, and the selection
    // of the voice covers both.
    const Log expected =
        Join({{W8(card.voiceSel, 2), W8(card.regSel, 0x80), R8(card.dataHigh, c.read)},
              card.Reg8(0x00, c.written)});
    EXPECT_EQ(card.bus.log(), expected) << int{c.read} << " " << int{c.modeBits};
  }
}

TEST(CardVoice, StopWritesTwiceAroundTheDelay) {
  Card card(0x240);  // the delay port stays at 0x300 whatever the base
  card.bus.ScriptRead(card.dataHigh, 0x28);
  StopVoice(card.p, 1);
  // Both writes derive from the one control read. 0x28 | 0x03 = 0x2B goes out first with bit 5
  // still set; after the seven delay reads, 0x0B goes out with bit 5 cleared.
  const Log expected = Join({
      {W8(card.voiceSel, 1), W8(card.regSel, 0x80), R8(card.dataHigh, 0x28)},
      card.Reg8(0x00, 0x2B),
      Repeat(R8(0x300, 0xFF), 7),
      card.Reg8(0x00, 0x0B),
  });
  EXPECT_EQ(card.bus.log(), expected);
}

TEST(CardVoice, AddressesAreFifteenWritesHighWordFirst) {
  Card card;
  // This only stores the address in the player's state; the card hears of it when
  // SetVoiceAddresses runs.
  SetVoiceStartAddr(card.p, 0x12345);
  EXPECT_TRUE(card.bus.log().empty());
  EXPECT_EQ(card.p.state.voiceStartAddr, 0x12345u);
  card.p.state.voiceLoopAddr = 0x20000;
  card.p.state.voiceEndAddr = 0xFFFFF;
  SetVoiceAddresses(card.p, 6, 0x08);
  // The order is voice, start address (0x0A, 0x0B), loop address (0x02, 0x03), end address (0x04,
  // 0x05), and the control byte last, once all the addresses are in place.
  const Log expected = Join({
      {W8(card.voiceSel, 6)},
      card.Reg16(0x0A, 0x0246),
      card.Reg16(0x0B, 0x8A00),
      card.Reg16(0x02, 0x0400),
      card.Reg16(0x03, 0x0000),
      card.Reg16(0x04, 0x1FFF),
      card.Reg16(0x05, 0xFE00),
      card.Reg8(0x00, 0x08),
  });
  EXPECT_EQ(card.bus.log(), expected);
  // One voice selection plus seven registers at two writes each makes 15.
  EXPECT_EQ(Writes(card.bus.log()), 15);
}

TEST(CardVoice, PositionReadsHighThenLow) {
  Card card;
  card.bus.ScriptRead(card.data, 0x0246);
  card.bus.ScriptRead(card.data, 0x8A00);
  // 0x0246 << 7 = 0x12300, and the top seven bits of 0x8A00 add 0x45.
  EXPECT_EQ(ReadVoicePosition(card.p, 4), 0x12345u);
  EXPECT_EQ(card.bus.log(),
            (Log{W8(card.voiceSel, 4), W8(card.regSel, 0x8A), R16(card.data, 0x0246),
                 W8(card.regSel, 0x8B), R16(card.data, 0x8A00)}));
}

TEST(CardVoice, PositionDropsTheFractionAndBitsAbove19) {
  struct Case {
    uint16_t high, low;
    uint32_t position;
  };
  // Only bits 12..0 of the high word and 15..9 of the low word count: 0x8BFF >> 9 is still 0x45,
  // and 0x2000 loses its single set bit.
  const Case cases[] = {
      {0x0246, 0x8BFF, 0x12345},  // a fraction in bits 8..0 of the low word
      {0xFFFF, 0xFFFF, 0xFFFFF},  // bits 15..13 of the high word carry nothing
      {0x2000, 0x0000, 0x00000},
      {0x0001, 0x0000, 0x00080},
  };
  for (const Case& c : cases) {
    Card card;
    // High word first, because the answers are handed out in the order ReadVoicePosition asks for
    // them.
    card.bus.ScriptRead(card.data, c.high);
    card.bus.ScriptRead(card.data, c.low);
    EXPECT_EQ(ReadVoicePosition(card.p, 0), c.position) << std::hex << c.high << " " << c.low;
  }
}

TEST(CardVoice, PositionWrittenByAddressesReadsBackUnchanged) {
  // 0x1007F has its seven low bits all set, so any of them lost in the low word would show.
  for (uint32_t address : {0x12345u, 0xFFFFFu, 0x0u, 0x1007Fu}) {
    Card card;
    SetVoiceStartAddr(card.p, address);
    SetVoiceAddresses(card.p, 0, 0x03);
    // A stopped voice keeps its current address: the card answers with the words written to it.
    const Log written = card.bus.log();
    // Entry 0 is the voice selection, 1 and 3 select registers 0x0A and 0x0B, so entries 2 and 4
    // hold the high and low words of the start address.
    card.bus.ScriptRead(card.data, written[2].value);
    card.bus.ScriptRead(card.data, written[4].value);
    EXPECT_EQ(ReadVoicePosition(card.p, 0), address) << std::hex << address;
  }
}

}  // namespace
}  // namespace trombulato
