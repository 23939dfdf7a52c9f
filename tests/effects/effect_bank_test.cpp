/*
 * Drives the bank's add, drop and play calls on a bus that records port accesses, then checks two
 * results: the bank fields in the player's state and the recorded log. The log is compared raw
 * where the exact order of accesses matters, and through Decode where it matters which register or
 * memory byte received a value. Tests clear the log after their setup, so what they read back
 * belongs to the call under test. The last test plays one script twice, undisturbed and with
 * output stages cutting in, and expects the same decoded writes.
 */
#include "effects/effect_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "card/card_interface.h"
#include "engine/state/tables.h"
#include "loader/loader.h"
#include "tests/effects/bank_fixture.h"
#include "tests/support/stepped_bytes.h"

namespace trombulato {
namespace {

using namespace bank_test;

std::vector<uint8_t> Ramp(size_t n) {
  return fakes::SteppedBytes(n, 7, 1);
}

// A player on a recorded bus; with `stages` the output stages seem to run whenever they can.
struct Bench {
  explicit Bench(bool stages = false) {
    // The stages write to the recorder directly, not through the watched bus, so their accesses
    // land in the same log as the bank's.
    if (stages) machine.stageBus = &rec;
  }
  // Declaration order matters: the watched bus refers to the recorder and the machine, and the
  // player to all three helpers, so each must be constructed before its user.
  RecordingBus rec;
  FlagMachine machine;
  NullDos dos;
  WatchedBus bus{rec, machine};
  Player p{bus, machine, dos};

  // Adds a generated sample of the given length. The source bytes die when this returns, so the
  // upload has to be complete within the call. Length 0 passes an empty vector's pointer, which
  // the refusal test relies on.
  int16_t Add(uint16_t length, uint16_t volume = 63, uint16_t loopStart = 0,
              uint16_t loopLength = 0, uint8_t mask = 0) {
    const std::vector<uint8_t> data = Ramp(length);
    return AddEffectSample(p, data.data(), length, volume, loopStart, loopLength, mask);
  }
};

// Compares the bank's own fields, not the whole state. The tables are compared bytewise, so a
// change to an entry beyond effectCount shows up too.
bool SameBank(const PlayerState& a, const PlayerState& b) {
  return a.effectCount == b.effectCount && a.dramFree == b.dramFree && a.dramLoad == b.dramLoad &&
         a.nextEffectVoice == b.nextEffectVoice &&
         std::memcmp(&a.effectTables, &b.effectTables, sizeof a.effectTables) == 0;
}

TEST(EffectBankAdd, SixtyThreeSlotsThenFullChangesNothing) {
  Bench b;
  for (int i = 0; i < kEffectSlots; ++i) ASSERT_EQ(b.Add(4), i);
  EXPECT_EQ(b.p.state.effectCount, 63);
  // A 4-byte sample takes an 8-byte slot, so 63 of them end at 504.
  EXPECT_EQ(b.p.state.dramFree, 63u * 8);
  const PlayerState before = b.p.state;
  b.rec.Clear();
  EXPECT_EQ(b.Add(4), -1);
  EXPECT_TRUE(SameBank(before, b.p.state));
  EXPECT_TRUE(b.rec.log().empty());
}

TEST(EffectBankAdd, SlotTakesLengthRoundedDownToFourPlusFour) {
  struct Case {
    uint16_t length;
    uint32_t slotBytes;
  };
  const Case cases[] = {{1, 4}, {4, 8}, {5, 8}, {7, 8}, {8, 12}, {65535, 65536}};
  // One bench serves all cases, so each slot starts where the last one ended: 0, 4, 12, 20, 28,
  // 40. The final sample therefore also runs across the 64 KB line.
  Bench b;
  for (const Case& c : cases) {
    const uint32_t base = b.p.state.dramFree;
    b.rec.Clear();
    const int16_t slot = b.Add(c.length);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(b.p.state.effectTables.effectDramAddr[slot], base) << c.length;
    EXPECT_EQ(b.p.state.dramFree - base, c.slotBytes) << c.length;
    // Exactly the sample's bytes are written, none of the slot's padding.
    const CardTraffic t = Decode(b.rec.log());
    // The count is of distinct addresses. Together with the first and last address below, it
    // proves that the written range has no gaps.
    ASSERT_EQ(t.memory.size(), c.length);
    EXPECT_EQ(t.memory.begin()->first, base);
    EXPECT_EQ(t.memory.rbegin()->first, base + c.length - 1);
  }
}

TEST(EffectBankAdd, SlotsStackAndDropGivesBackTheNewest) {
  Bench b;
  EXPECT_EQ(b.Add(10), 0);
  EXPECT_EQ(b.Add(20), 1);
  const EffectTables& t = b.p.state.effectTables;
  EXPECT_EQ(t.effectDramAddr[0], 0u);
  EXPECT_EQ(t.effectDramAddr[1], 12u);
  // 10 bytes round down to 8 and take 12; 20 bytes take 24; together 36.
  EXPECT_EQ(b.p.state.dramFree, 36u);

  // Dropping moves the free address back to the start of the dropped slot, here 12.
  DropLastEffect(b.p);
  EXPECT_EQ(b.p.state.effectCount, 1);
  EXPECT_EQ(b.p.state.dramFree, 12u);
  EXPECT_EQ(t.effectLength[1], 20);  // the entries stay until the slot is reused

  EXPECT_EQ(b.Add(3), 1);
  EXPECT_EQ(t.effectDramAddr[1], 12u);
  EXPECT_EQ(t.effectLength[1], 3);
  EXPECT_EQ(b.p.state.dramFree, 16u);

  DropLastEffect(b.p);
  DropLastEffect(b.p);
  EXPECT_EQ(b.p.state.effectCount, 0);
  EXPECT_EQ(b.p.state.dramFree, 0u);
  const PlayerState before = b.p.state;
  b.rec.Clear();
  DropLastEffect(b.p);  // empty bank
  EXPECT_TRUE(SameBank(before, b.p.state));
  EXPECT_TRUE(b.rec.log().empty());
}

// Start and length of a loop are limited separately, not their sum. A loop length of 0 is stored
// as the whole sample length, so start 250 gives 250 and 1000, which reach 1250 in a 1000-byte
// sample. The end is cut to the sample when the effect is played.
TEST(EffectBankAdd, VolumeAndLoopAreClampedAsStored) {
  struct Case {
    uint16_t length, volume, loopStart, loopLength;
    uint16_t storedVolume, storedLoopStart, storedLoopLength;
  };
  const Case cases[] = {
      {1000, 63, 100, 200, 63, 100, 200},   {1000, 64, 100, 200, 63, 100, 200},
      {1000, 0xFFFF, 1001, 5, 63, 1000, 5}, {1000, 0, 1000, 7, 0, 1000, 7},
      {1000, 10, 250, 0, 10, 250, 1000},    {1000, 10, 0xFFFF, 0, 10, 1000, 1000},
  };
  for (const Case& c : cases) {
    Bench b;
    ASSERT_EQ(b.Add(c.length, c.volume, c.loopStart, c.loopLength), 0);
    const EffectTables& t = b.p.state.effectTables;
    EXPECT_EQ(t.effectLength[0], c.length);
    EXPECT_EQ(t.effectVolume[0], c.storedVolume) << c.volume;
    EXPECT_EQ(t.effectLoopStart[0], c.storedLoopStart) << c.loopStart;
    EXPECT_EQ(t.effectLoopLength[0], c.storedLoopLength) << c.loopLength;
  }
}

TEST(EffectBankAdd, UploadIsTheCardPrimitivesSequenceWithTheMask) {
  // Eight bytes from 0xFFFC cross a 64 KB line of card memory.
  const std::vector<uint8_t> data = {0x00, 0x7F, 0x80, 0xFF, 0x01, 0x02, 0x03, 0x04};
  for (uint8_t mask : {uint8_t{0x00}, uint8_t{0x80}}) {
    Bench b;
    b.p.state.dramFree = 0xFFFC;
    ASSERT_EQ(AddEffectSample(b.p, data.data(), 8, 63, 0, 0, mask), 0);

    Bench direct;
    DramUpload(direct.p, data.data(), 0xFFFC, 8, mask);
    // The raw logs must match, selects included, so an upload that left the same bytes by another
    // sequence would fail here.
    EXPECT_EQ(b.rec.log(), direct.rec.log());

    const CardTraffic t = Decode(b.rec.log());
    for (uint32_t i = 0; i < data.size(); ++i)
      EXPECT_EQ(t.memory.at(0xFFFC + i), data[i] ^ mask) << i;
  }
}

// A slot starts at the higher of the bank's end and the song's end, with no alignment of that
// address.
TEST(EffectBankAdd, NewSlotGoesAboveALoadedSong) {
  Bench b;
  ASSERT_EQ(b.Add(10), 0);    // below the song
  b.p.state.dramLoad = 5013;  // a song loaded at 12 ends here, unaligned
  ASSERT_EQ(b.Add(20), 1);
  EXPECT_EQ(b.p.state.effectTables.effectDramAddr[1], 5013u);
  EXPECT_EQ(b.p.state.dramFree, 5013u + 24);
  DropLastEffect(b.p);
  // The drop returns to the slot's start above the song, not to 12 where the first effect ended.
  EXPECT_EQ(b.p.state.dramFree, 5013u);

  // A song that lies below the bank's end does not move it.
  Bench c;
  c.p.state.dramFree = 400;
  c.p.state.dramLoad = 100;
  ASSERT_EQ(c.Add(10), 0);
  EXPECT_EQ(c.p.state.effectTables.effectDramAddr[0], 400u);
}

// The whole slot must fit, padding included. In the second case the 8 sample bytes would just fit
// from 0xFFFF8, but the 12-byte slot would end at 0x100004, past the limit of 0x100000.
TEST(EffectBankAdd, RefusedAddsChangeNothing) {
  struct Case {
    const char* why;
    uint32_t dramFree, dramLoad;
    uint16_t length;
  };
  const Case cases[] = {
      {"no bytes", 0, 0, 0},
      {"slot passes the end of card memory", 0xFFFF8, 0, 8},
      {"slot above a song passes the end", 0, 0xFFFFC, 4},
      {"address beyond card memory", 0xFFFFFFF0, 0, 4},
  };
  for (const Case& c : cases) {
    Bench b;
    b.p.state.dramFree = c.dramFree;
    b.p.state.dramLoad = c.dramLoad;
    const PlayerState before = b.p.state;
    EXPECT_EQ(b.Add(c.length), -1) << c.why;
    EXPECT_TRUE(SameBank(before, b.p.state)) << c.why;
    EXPECT_TRUE(b.rec.log().empty()) << c.why;
  }
  // A slot that ends exactly at the last byte fits.
  Bench b;
  b.p.state.dramFree = 0xFFFF8;
  EXPECT_EQ(b.Add(4), 0);
  EXPECT_EQ(b.p.state.dramFree, kCardMemoryBytes);
}

TEST(EffectBankPlay, WritesFrequencyPanVolumeThenAddresses) {
  Bench b;
  b.p.state.dramFree = 0x12340;
  ASSERT_EQ(b.Add(1000, 40, 100, 200), 0);
  b.rec.Clear();
  // Counted after the add, so the guards of the upload stay out of the difference.
  const int guardsBefore = b.machine.guards;
  PlayEffect(b.p, 0, 22050, 5, 0x08);

  const uint32_t start = 0x12340;
  // The frequency value is the rate divided by 30 at 20 voices: 22050 gives 735. The loop end is
  // 100 + 200 = 300 past the start. The control register comes last, so the voice gets its mode
  // once all its addresses are in place.
  const std::vector<PortAccess> expected = {
      W8(kVoiceSel, 8),
      W8(kRegSel, 0x01),
      W16(kData, 735),
      W8(kVoiceSel, 8),
      W8(kRegSel, 0x0C),
      W8(kDataHigh, 5),
      W8(kVoiceSel, 8),
      W8(kRegSel, 0x09),
      W16(kData, volumeTable[40]),
      W8(kVoiceSel, 8),
      W8(kRegSel, 0x0A),
      W16(kData, AddressHighWord(start)),
      W8(kRegSel, 0x0B),
      W16(kData, AddressLowWord(start)),
      W8(kRegSel, 0x02),
      W16(kData, AddressHighWord(start + 100)),
      W8(kRegSel, 0x03),
      W16(kData, AddressLowWord(start + 100)),
      W8(kRegSel, 0x04),
      W16(kData, AddressHighWord(start + 300)),
      W8(kRegSel, 0x05),
      W16(kData, AddressLowWord(start + 300)),
      W8(kRegSel, 0x00),
      W8(kDataHigh, 0x08),
  };
  EXPECT_EQ(b.rec.log(), expected);
  EXPECT_EQ(b.machine.guards - guardsBefore, 4);  // one guard per primitive
  EXPECT_TRUE(b.machine.enabled);
}

// The end is the smaller of loop start plus loop length and the sample length: 900 + 200 = 1100 is
// cut to 1000. It applies to one-shot plays as well, as mode 0x00 here shows.
TEST(EffectBankPlay, EndIsTheLoopEndWhenItLiesInTheSample) {
  struct Case {
    uint16_t length, loopStart, loopLength;
    uint32_t loopOffset, endOffset;
  };
  const Case cases[] = {
      {1000, 100, 200, 100, 300},
      {1000, 900, 200, 900, 1000},
      {1000, 250, 0, 250, 1000},
      {1000, 0, 1000, 0, 1000},
      {1000, 1500, 0, 1000, 1000},
      {65535, 65535, 1, 65535, 65535},  // the sum 65536 does not wrap to 0
  };
  for (const Case& c : cases) {
    Bench b;
    const uint32_t start = 0x40000;
    b.p.state.dramFree = start;
    ASSERT_EQ(b.Add(c.length, 63, c.loopStart, c.loopLength), 0);
    b.rec.Clear();
    PlayEffect(b.p, 0, 44100, 7, 0x00);
    EXPECT_EQ(b.p.state.voiceStartAddr, start);
    EXPECT_EQ(b.p.state.voiceLoopAddr, start + c.loopOffset) << c.loopStart;
    EXPECT_EQ(b.p.state.voiceEndAddr, start + c.endOffset) << c.loopStart << "/" << c.loopLength;
    const std::vector<RegWrite> regs = Decode(b.rec.log()).registers;
    // Frequency, pan and volume come first, then six address halves and the control register, so
    // entries 7 and 8 are the two halves of the end address.
    ASSERT_EQ(regs.size(), 10u);
    EXPECT_EQ(regs[7], (RegWrite{8, 0x04, AddressHighWord(start + c.endOffset)}));
    EXPECT_EQ(regs[8], (RegWrite{8, 0x05, AddressLowWord(start + c.endOffset)}));
  }
}

TEST(EffectBankPlay, VoicesRotateAndUnusedSlotsDoNothing) {
  Bench b;
  ASSERT_EQ(b.Add(16), 0);
  std::vector<uint8_t> voices;
  for (int i = 0; i < 13; ++i) {
    b.rec.Clear();
    PlayEffect(b.p, 0, 8000, 7, 0x00);
    voices.push_back(Decode(b.rec.log()).registers.front().voice);
  }
  // Twelve voices take turns, so the thirteenth play comes back to 8.
  const std::vector<uint8_t> expected = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 8};
  EXPECT_EQ(voices, expected);

  b.rec.Clear();
  // With one effect added, 1 and 62 are free slots inside the table, while 63 and 0xFFFF lie past
  // it. A refused play must not use up a turn in the rotation either.
  for (uint16_t slot : {uint16_t{1}, uint16_t{62}, uint16_t{63}, uint16_t{0xFFFF}})
    PlayEffect(b.p, slot, 8000, 7, 0x00);
  EXPECT_TRUE(b.rec.log().empty());
  EXPECT_EQ(b.p.state.nextEffectVoice, 9);
  PlayEffect(b.p, 0, 8000, 7, 0x00);
  EXPECT_EQ(Decode(b.rec.log()).registers.front().voice, 9);
}

TEST(EffectBankPlay, TablesAreReadAtEveryPlayAndVolumeStaysInTheTable) {
  Bench b;
  ASSERT_EQ(b.Add(100, 20), 0);
  auto volumeWritten = [&] {
    b.rec.Clear();
    PlayEffect(b.p, 0, 8000, 7, 0x00);
    // Entry 2 is the volume, written after frequency and pan.
    return Decode(b.rec.log()).registers[2];
  };
  EXPECT_EQ(volumeWritten().value, volumeTable[20]);
  // A host writes the tables through the shared pointers.
  b.p.state.effectTables.effectVolume[0] = 200;
  // The limit applied by the add cannot cover a later write to the table, so the play has to limit
  // the index again: 200 reads entry 63.
  EXPECT_EQ(volumeWritten().value, volumeTable[63]);
  b.p.state.effectTables.effectVolume[0] = 0;
  EXPECT_EQ(volumeWritten().value, volumeTable[0]);
}

// The output stages move the select latches without restoring them. Here they seem to run before
// every access the bank makes with interrupts enabled; the card must still receive exactly the
// writes of an undisturbed run, and interrupts must never stay off for long.
TEST(EffectBankGuard, StagesBetweenAccessesCannotMisdirectAWrite) {
  // Covers both masks, a full turn of the twelve voices and the reuse of a dropped slot: after the
  // drop, the 7-byte sample becomes slot 1 and is the one played last.
  auto run = [](Bench& b) {
    b.p.state.dramFree = 0xFFF0;  // the first upload crosses a 64 KB line
    b.Add(40, 30, 4, 8, 0x80);
    b.Add(300, 50, 0, 0, 0x00);
    for (int i = 0; i < 14; ++i) PlayEffect(b.p, static_cast<uint16_t>(i % 2), 11025, 3, 0x08);
    DropLastEffect(b.p);
    b.Add(7);
    PlayEffect(b.p, 1, 30000, 12, 0x00);
  };
  Bench quiet;
  Bench busy(/*stages=*/true);
  run(quiet);
  run(busy);

  const std::vector<PortAccess> log = busy.rec.log();
  int stageVisits = 0;
  // The bank plays on voices 8 to 19, so a select of voice 3 marks a stage. Without this count the
  // test could pass with no stage having cut in.
  for (const PortAccess& a : log) stageVisits += a == W8(kVoiceSel, 3);
  ASSERT_GT(stageVisits, 300);  // the stage really came between the bank's sequences

  // Decoded traffic is compared because the raw logs differ by the stages' own accesses.
  const CardTraffic expected = Decode(quiet.rec.log());
  const CardTraffic got = Decode(log);
  EXPECT_EQ(got.registers, expected.registers);
  EXPECT_EQ(got.memory, expected.memory);
  EXPECT_TRUE(busy.machine.enabled);
  // SetVoiceAddresses' fifteen accesses are the longest stretch with interrupts off.
  EXPECT_EQ(busy.machine.longestGuard, 15);
}

}  // namespace
}  // namespace trombulato
