// Loads that fail, and damaged files that still load: the result, and what each leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "loader/loader.h"
#include "tests/loader/loader_fixture.h"
#include "tests/support/module_builder.h"

namespace trombulato::loader_test {
namespace {

constexpr uint32_t kSmallArena = (4096 + 64) * 16;  // a 1-pattern block and the scratch block

std::vector<uint8_t> EightChannelSong(int patterns) {
  ModuleBuilder b("8CHN");
  b.SetPatternCount(patterns).Order(0, static_cast<uint8_t>(patterns - 1));
  b.Sample(1, Ramp(6));
  return b.Build();
}

struct FailCase {
  const char* why;
  std::function<std::optional<std::vector<uint8_t>>()> file;  // none: no such file
  uint32_t arenaBytes;
  uint16_t result;
  bool panWritten;
  uint16_t channelsAfter;  // 2 before the load
  int reads = -1;          // the file reads made, when it matters
};

std::ostream& operator<<(std::ostream& out, const FailCase& c) {
  return out << c.why;
}

class Failures : public ::testing::TestWithParam<FailCase> {};

TEST_P(Failures, ResultAndWhatIsLeft) {
  const FailCase& c = GetParam();
  Rig t(c.arenaBytes);
  PlayerState& s = t.state();
  s.row = 17;
  s.orderPos = 9;
  s.channelCount = 2;  // no layout gives 2: shows whether the load got as far as the header
  s.patternSegment = 0x4321;
  s.dramLoad = 77;
  s.sampleInfo.sampleLength[0] = 999;
  if (const auto file = c.file()) t.dos.AddMemoryFile("data001.dat", *file);

  EXPECT_EQ(LoadModuleFile(t.player, "data001.dat"), c.result);
  EXPECT_EQ(s.loadError, c.result);
  EXPECT_EQ(t.dos.openFiles(), 0u);
  EXPECT_EQ(t.dos.blocksHeld(), 0u);
  EXPECT_EQ(t.dos.largestFreeParagraphs(), t.dos.arenaParagraphs());
  EXPECT_EQ(s.row, 64);  // the song position is reset in every case
  EXPECT_EQ(s.orderPos, 0);
  EXPECT_EQ(s.channelCount, c.channelsAfter);
  // No sample was loaded, and no block is named.
  EXPECT_EQ(s.sampleInfo.sampleLength[0], 999);
  EXPECT_EQ(s.dramLoad, 77u);
  EXPECT_EQ(s.patternSegment, c.result == kLoadOpenFailed ? 0x4321 : 0);
  if (c.reads >= 0) {
    EXPECT_EQ(t.dos.reads.size(), size_t(c.reads));
  }
  if (c.panWritten) {
    EXPECT_EQ(t.bus.log(), PanWrites(s.channelCount / 2 - 2));
  } else {
    EXPECT_TRUE(t.bus.log().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailCase{"no such file", [] { return std::nullopt; }, HostDos::kDefaultArenaBytes,
                 kLoadOpenFailed, false, 2},
        FailCase{"pattern block refused", [] { return EightChannelSong(40); }, kSmallArena,
                 kLoadOutOfMemory, true, 8},
        FailCase{"scratch block refused, pattern block given back",
                 [] { return EightChannelSong(8); }, kSmallArena, kLoadOutOfMemory, true, 8},
        FailCase{"empty file", [] { return std::vector<uint8_t>(); }, HostDos::kDefaultArenaBytes,
                 kLoadIncomplete, true, 4},
        FailCase{"shorter than the 15-sample header",
                 [] { return ModuleBuilder::FifteenSample().TruncateTo(599).Build(); },
                 HostDos::kDefaultArenaBytes, kLoadIncomplete, true, 4},
        // Cut before its signature, the file reads as the older layout, whose patterns are short.
        FailCase{"31-sample header cut by one byte",
                 [] { return ModuleBuilder().TruncateTo(1083).Build(); },
                 HostDos::kDefaultArenaBytes, kLoadIncomplete, true, 4},
        FailCase{"pattern data one byte short",
                 [] {
                   return ModuleBuilder("6CHN").Orders({0, 1}).TruncateTo(1084 + 3071).Build();
                 },
                 HostDos::kDefaultArenaBytes, kLoadIncomplete, true, 6},
        FailCase{"pattern data short in its second 64 KB",
                 [] { return ModuleBuilder().Orders({100}).TruncateTo(1084 + 70000).Build(); },
                 HostDos::kDefaultArenaBytes, kLoadIncomplete, true, 4},
        FailCase{"highest order 255 with fewer patterns in the file",
                 [] { return ModuleBuilder().Orders({255}).SetPatternCount(255).Build(); },
                 HostDos::kDefaultArenaBytes, kLoadIncomplete, true, 4}));

TEST(Failures, AFailedLoadAfterAGoodOneNamesNoBlock) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder good;
  good.Sample(1, Ramp(6));
  ASSERT_EQ(t.Load(good.Build(), "good.mod"), kLoadOk);
  FreePatterns(t.player);
  EXPECT_EQ(t.dos.blocksHeld(), 0u);
  EXPECT_EQ(t.state().patternSegment, 0);
  FreePatterns(t.player);  // a second call releases nothing
  ModuleBuilder cut;
  cut.Orders({3}).TruncateTo(2000);
  EXPECT_EQ(t.Load(cut.Build(), "cut.mod"), kLoadIncomplete);
  EXPECT_EQ(t.state().patternSegment, 0);
  EXPECT_EQ(t.dos.blocksHeld(), 0u);
}

TEST(Failures, ASecondFreeDoesNotReleaseAnotherOwnersBlock) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder b;
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  FreePatterns(t.player);
  uint16_t other = 0;
  ASSERT_TRUE(t.dos.Allocate(64, &other));  // DOS hands out the same segment again
  FreePatterns(t.player);
  EXPECT_EQ(t.dos.blocksHeld(), 1u);
}

// A file whose sample data ends early loads; the missing bytes are silence, never bytes of an
// earlier module on the card or of an earlier sample in the scratch block.
TEST(DamagedFiles, SampleDataEndingEarlyLoadsAsSilence) {
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder before;
  before.Sample(1, std::vector<uint8_t>(40, 0x55));
  ASSERT_EQ(t.Load(before.Build(), "before.mod"), kLoadOk);
  FreePatterns(t.player);

  ModuleBuilder b;
  b.Sample(1, std::vector<uint8_t>(12, 0x77)).Sample(2, std::vector<uint8_t>(20, 0x66));
  b.TruncateTo(b.SampleDataOffset(2) + 5);  // 5 bytes of sample 2
  ASSERT_EQ(t.Load(b.Build(), "cut.mod"), kLoadOk);
  const PlayerState& s = t.state();
  EXPECT_EQ(s.sampleInfo.sampleLength[1], 20);
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[1], 13u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(t.card.MemoryByte(13 + i), 0x66);
  for (uint32_t i = 5; i <= 20; ++i) EXPECT_EQ(t.card.MemoryByte(13 + i), 0) << i;
  EXPECT_EQ(s.dramLoad, 34u);
  EXPECT_EQ(t.dos.openFiles(), 0u);
  EXPECT_EQ(t.dos.blocksHeld(), 1u);
}

TEST(DamagedFiles, ShortSampleRecordsWithStoredBytesReadOutOfStep) {
  // The file stores 4 bytes for a sample whose record says 2 words: they count as the next
  // sample's first bytes, and the layout rule holds (the load does not try to guess).
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder b;
  b.Record(1, {"", 2, 0, 64, 0, 0}).Data(1, {0xE1, 0xE2, 0xE3, 0xE4});
  b.Sample(2, Ramp(6, 0x10));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  EXPECT_EQ(t.card.MemoryByte(0), 0xE1);
  EXPECT_EQ(t.card.MemoryByte(4), 0x10);
}

TEST(DamagedFiles, EveryLengthFieldAtItsLargestFillsTheCardAndNoMore) {
  // 31 samples of 65,535 words in a file that holds none of their bytes: each is cut to 65,534
  // bytes (65,535 on the card); 16 fit into 1 MB, the other 15 are left off.
  Rig t(HostDos::kDefaultArenaBytes, false);
  ModuleBuilder b;
  for (int i = 1; i <= 31; ++i) b.Record(i, {"", 0xFFFF, 0, 64, 0, 0});
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  const PlayerState& s = t.state();
  EXPECT_EQ(s.sampleInfo.sampleLength[15], 65534);
  EXPECT_EQ(s.sampleInfo.sampleDramAddr[15], 15u * 65535);
  EXPECT_EQ(s.sampleInfo.sampleLength[16], 0);
  EXPECT_EQ(s.sampleInfo.sampleLength[30], 0);
  EXPECT_EQ(s.dramLoad, 16u * 65535);
  EXPECT_EQ(t.dos.openFiles(), 0u);
}

}  // namespace
}  // namespace trombulato::loader_test
