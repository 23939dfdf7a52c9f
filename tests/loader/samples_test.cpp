// Sample records into the sample table, sample bytes onto the card, and the upload's port
// sequence.
#include <gtest/gtest.h>

#include "card/card_interface.h"
#include "loader/loader.h"
#include "tests/loader/loader_fixture.h"
#include "tests/support/module_builder.h"

namespace trombulato::loader_test {
namespace {

constexpr uint32_t kUntouched = 0xDEAD;

struct LoopCase {
  const char* why;
  bool thirtyOne;
  uint16_t lengthWords;
  uint16_t loopStart;   // as stored
  uint16_t loopLength;  // as stored
  uint16_t wantLength;
  uint16_t wantLoopStart;
  uint16_t wantLoopLength;
};

std::ostream& operator<<(std::ostream& out, const LoopCase& c) {
  return out << c.why;
}

class Loops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(Loops, LoopFieldsInBytesAndCutAgainstTheLength) {
  const LoopCase& c = GetParam();
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder b = c.thirtyOne ? ModuleBuilder() : ModuleBuilder::FifteenSample();
  b.Record(1, {"", c.lengthWords, 0, 64, c.loopStart, c.loopLength});
  b.Data(1, std::vector<uint8_t>(c.lengthWords >= 3 ? 2u * c.lengthWords : 0, 1));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  const SampleInfo& info = t.state().sampleInfo;
  EXPECT_EQ(info.sampleLength[0], c.wantLength);
  EXPECT_EQ(info.sampleLoopStart[0], c.wantLoopStart);
  EXPECT_EQ(info.sampleLoopLength[0], c.wantLoopLength);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loops,
    ::testing::Values(
        LoopCase{"15-sample fields are bytes", false, 200, 100, 50, 400, 100, 50},
        LoopCase{"31-sample fields are words", true, 200, 100, 50, 400, 200, 100},
        LoopCase{"loop past the end is cut", true, 1000, 900, 200, 2000, 1800, 200},
        // A loop outside its sample would play other samples' card memory.
        LoopCase{"loop start past the end is no loop", true, 250, 500, 5, 500, 0, 0},
        LoopCase{"loop start at the end is no loop", false, 10, 20, 4, 20, 0, 0},
        LoopCase{"2-word sample has no loop", true, 2, 0, 1, 0, 0, 0},
        // 0x8001 words is 65,538 bytes, past any sample: the doubling does not wrap.
        LoopCase{"doubled start beyond any sample", true, 100, 0x8001, 0x8000, 200, 0, 0},
        // 65,532 + 8 wraps to 4 in 16 bits; in full it passes the end and is cut.
        LoopCase{"loop end past 65,535 is cut", false, 32767, 65532, 8, 65534, 65532, 2},
        LoopCase{"loop that ends at the end stays", false, 10, 4, 16, 20, 4, 16}));

struct LengthCase {
  uint16_t words;
  uint16_t wantLength;
  uint32_t cardBytes;  // card memory taken
};

class ShortSamples : public ::testing::TestWithParam<LengthCase> {};

// Samples 1 and 3 around the one under test: the file holds no bytes for a sample of 0, 1 or 2
// words, so sample 3 must come from right after sample 1.
TEST_P(ShortSamples, TakeNoBytesBelowThreeWords) {
  const LengthCase& c = GetParam();
  Rig t(HostDos::kDefaultArenaBytes, false);
  t.state().sampleInfo.sampleDramAddr[1] = kUntouched;
  t.state().dramFree = 100;
  ModuleBuilder b;
  b.Sample(1, std::vector<uint8_t>(8, 0x11));
  b.Record(2, {"", c.words, 3, 33, 0, 0});
  b.Data(2, std::vector<uint8_t>(c.words >= 3 ? 2u * c.words : 0, 0x22));
  b.Sample(3, std::vector<uint8_t>(6, 0x33));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  const PlayerState& s = t.state();
  EXPECT_EQ(s.sampleInfo.sampleLength[1], c.wantLength);
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[1], c.words >= 3 ? 109u : kUntouched);
  EXPECT_EQ(s.sampleInfo.sampleFinetune[1], 3);  // the record's other fields are still stored
  EXPECT_EQ(s.sampleInfo.sampleVolume[1], 33);
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[2], 109 + c.cardBytes);
  EXPECT_EQ(t.card.MemoryByte(109 + c.cardBytes), 0x33);
  EXPECT_EQ(s.dramLoad, 109 + c.cardBytes + 7);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortSamples,
                         ::testing::Values(LengthCase{0, 0, 0}, LengthCase{1, 0, 0},
                                           LengthCase{2, 0, 0}, LengthCase{3, 6, 7}));

TEST(Samples, CardLayoutAfterTwoSamples) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  t.state().dramFree = 1000;
  ModuleBuilder b;
  b.Sample(1, Ramp(6, 0x10)).Sample(2, Ramp(10, 0x80));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  const PlayerState& s = t.state();
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[0], 1000u);
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[1], 1007u);
  EXPECT_EQ(s.dramLoad, 1018u);
  EXPECT_EQ(s.dramFree, 1000u);  // the loader leaves it where it was
  const uint8_t expected[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x80, 0x81,
                              0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x89};
  for (uint32_t i = 0; i < sizeof expected; ++i) {
    EXPECT_EQ(t.card.MemoryByte(1000 + i), expected[i]) << "card byte " << 1000 + i;
  }
}

TEST(Samples, RecordFieldsStoredAsRead) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder b = ModuleBuilder::FifteenSample();
  b.Sample(15, Ramp(6), /*volume=*/200, 0, 0, /*finetune=*/0xF3);
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  const SampleInfo& info = t.state().sampleInfo;
  EXPECT_EQ(info.sampleFinetune[14], 0xF3);  // not masked: the engine masks it where it uses it
  EXPECT_EQ(info.sampleVolume[14], 200);     // not clamped
  EXPECT_EQ(info.sampleLength[14], 6);
}

TEST(Samples, FifteenSampleLoadLeavesTheHigherEntries) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  SampleInfo& info = t.state().sampleInfo;
  info.sampleLength[15] = 1234;
  info.sampleVolume[30] = 55;
  ModuleBuilder b = ModuleBuilder::FifteenSample();
  b.Sample(1, Ramp(6));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  EXPECT_EQ(info.sampleLength[15], 1234);
  EXPECT_EQ(info.sampleVolume[30], 55);
}

TEST(Samples, LongerThan32767WordsIsCutAndTheRestSkipped) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder b;
  std::vector<uint8_t> big(2u * 40000, 0x44);
  big[65533] = 0x45;  // the last byte kept
  b.Sample(1, big, 64, 100, 50).Sample(2, Ramp(6, 0x90));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  const SampleInfo& info = t.state().sampleInfo;
  EXPECT_EQ(info.sampleLength[0], 65534);
  EXPECT_EQ(info.sampleLoopStart[0], 200);
  EXPECT_EQ(info.sampleLoopLength[0], 100);
  EXPECT_EQ(t.card.MemoryByte(65533), 0x45);
  EXPECT_EQ(t.card.MemoryByte(65534), 0x45);
  // The next sample is read from its own place in the file.
  EXPECT_EQ(info.sampleDramAddr[1], 65535u);
  EXPECT_EQ(t.card.MemoryByte(65535), 0x90);
  EXPECT_EQ(t.state().dramLoad, 65535u + 7);
}

TEST(Samples, LongestLengthFieldSkipsAllItsBytes) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder b;
  b.Sample(1, std::vector<uint8_t>(2u * 65535, 0x01)).Sample(2, Ramp(6, 0xA0));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  EXPECT_EQ(t.state().sampleInfo.sampleLength[0], 65534);
  EXPECT_EQ(t.card.MemoryByte(65535), 0xA0);
}

TEST(Samples, SamplesThatWouldPassTheCardsEndAreLeftOff) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  PlayerState& s = t.state();
  s.dramFree = kCardMemoryBytes - 16;
  s.sampleInfo.sampleDramAddr[1] = kUntouched;
  ModuleBuilder b;
  // 7 bytes fit, leaving 9; the next sample needs 11 and is left off (its bytes are still read
  // past); the one after it needs 7 and fits. Nothing wraps to address 0.
  b.Sample(1, Ramp(6, 0x10)).Sample(2, Ramp(10, 0x20), 64, 0, 3).Sample(3, Ramp(6, 0x30));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  EXPECT_EQ(s.sampleInfo.sampleLength[0], 6);
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[0], kCardMemoryBytes - 16);
  EXPECT_EQ(s.sampleInfo.sampleLength[1], 0);
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[1], kUntouched);
  EXPECT_EQ(s.sampleInfo.sampleLoopLength[1], 0);
  EXPECT_EQ(s.sampleInfo.sampleLength[2], 6);
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[2], kCardMemoryBytes - 9);
  EXPECT_EQ(t.card.MemoryByte(kCardMemoryBytes - 9), 0x30);
  EXPECT_EQ(s.dramLoad, kCardMemoryBytes - 2);
  EXPECT_EQ(t.card.MemoryByte(0), 0);
}

TEST(Samples, SampleEndingExactlyAtTheCardsEndIsUploaded) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  t.state().dramFree = kCardMemoryBytes - 7;
  ModuleBuilder b;
  b.Sample(1, Ramp(6, 0x10));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  EXPECT_EQ(t.state().sampleInfo.sampleLength[0], 6);
  EXPECT_EQ(t.card.MemoryByte(kCardMemoryBytes - 1), 0x15);
  EXPECT_EQ(t.state().dramLoad, kCardMemoryBytes);
}

TEST(Samples, TwoLoadsInARowStartAtDramFree) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  t.state().dramFree = 64;
  ModuleBuilder first;
  first.Sample(1, Ramp(20, 0x10)).Sample(2, Ramp(6, 0x50));
  ASSERT_EQ(t.Load(first.Build(), "a.mod"), kLoadOk);
  FreePatterns(t.player);
  ModuleBuilder second("8CHN");
  second.Sample(1, Ramp(8, 0xC0));
  ASSERT_EQ(t.Load(second.Build(), "b.mod"), kLoadOk);
  const PlayerState& s = t.state();
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[0], 64u);
  EXPECT_EQ(s.dramLoad, 64u + 9);
  EXPECT_EQ(t.card.MemoryByte(64), 0xC0);
  EXPECT_EQ(t.card.MemoryByte(72), 0xC7);  // the copy of the last byte over the first module's
  EXPECT_EQ(t.card.MemoryByte(73), 0x19);  // the first module's bytes beyond stay
  EXPECT_EQ(s.channelCount, 8);
  EXPECT_EQ(s.sampleInfo.sampleLength[1], 0);  // the second module's record 2 is empty
  EXPECT_EQ(t.dos.blocksHeld(), 1u);
}

// The five writes per byte with the full address each time, the high part carried over the
// 64 KB line, and the copy of the last byte at the next address.
TEST(Samples, UploadPortSequence) {
  Rig t;
  t.state().dramFree = 0x1FFFE;
  ModuleBuilder b;
  b.Sample(1, {0x81, 0x7F, 0x00, 0xFF, 0x01, 0x02});
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  std::vector<PortAccess> expected;
  const uint8_t bytes[] = {0x81, 0x7F, 0x00, 0xFF, 0x01, 0x02, 0x02};
  for (uint32_t i = 0; i < 7; ++i) {
    const uint32_t address = 0x1FFFE + i;
    expected.push_back(W8(kRegSel, 0x43));
    expected.push_back(W16(kData, address & 0xFFFF));
    expected.push_back(W8(kRegSel, 0x44));
    expected.push_back(W8(kDataHigh, address >> 16));
    expected.push_back(W8(kDram, bytes[i]));
  }
  for (const PortAccess& pan : PanWrites(0)) expected.push_back(pan);
  // Setting the card out of reset came before the recording bus saw anything.
  EXPECT_EQ(t.bus.log(), expected);
  EXPECT_EQ(t.state().dramLoad, 0x1FFFEu + 7);
}

}  // namespace
}  // namespace trombulato::loader_test
