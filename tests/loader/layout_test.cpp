// The layout a file is read in: signature, channel count, volume scale, pan row, song fields,
// pattern count and the pattern block.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "loader/loader.h"
#include "tests/loader/loader_fixture.h"
#include "tests/support/module_builder.h"

namespace trombulato::loader_test {
namespace {

struct LayoutCase {
  const char* signature;
  uint16_t channels;
  uint16_t volumeScale;
  uint16_t samples;
  int panRow;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
  return out << '"' << std::string(c.signature, 4) << '"';
}

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, SignatureGivesLayoutChannelsScaleAndPanRow) {
  const LayoutCase& c = GetParam();
  Rig t;
  // A file without a known signature is built in the older layout, with the four bytes at 1080
  // inside its pattern data.
  ModuleBuilder b = c.samples == 31 ? ModuleBuilder(std::string_view(c.signature, 4))
                                    : ModuleBuilder::FifteenSample();
  b.Orders({0});
  if (c.samples == 15) b.Poke(1080, std::vector<uint8_t>(c.signature, c.signature + 4));
  const std::vector<uint8_t> file = b.Build();
  ASSERT_EQ(t.Load(file), kLoadOk);
  const PlayerState& s = t.state();
  EXPECT_EQ(s.channelCount, c.channels);
  EXPECT_EQ(s.volumeScale, c.volumeScale);
  EXPECT_EQ(s.sampleCount, c.samples);
  EXPECT_EQ(Tail(t.bus.log(), 48), PanWrites(c.panRow));
  // Without a signature the file is read again from its start, 600 bytes this time.
  const std::vector<uint16_t> header31 = {1084};
  const std::vector<uint16_t> header15 = {1084, 600};
  const std::vector<uint16_t> headerReads(t.dos.reads.begin(),
                                          t.dos.reads.begin() + (c.samples == 31 ? 1 : 2));
  EXPECT_EQ(headerReads, c.samples == 31 ? header31 : header15);
  EXPECT_EQ(t.dos.rewinds, c.samples == 31 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, Layout,
    ::testing::Values(LayoutCase{"M.K.", 4, 64, 31, 0}, LayoutCase{"FLT4", 4, 64, 31, 0},
                      LayoutCase{"6CHN", 6, 48, 31, 1}, LayoutCase{"8CHN", 8, 32, 31, 2},
                      LayoutCase{"OCTA", 8, 32, 31, 2},
                      // Compared case and all: these are 15-sample files of 4 channels.
                      LayoutCase{"m.k.", 4, 64, 15, 0}, LayoutCase{"FLT8", 4, 64, 15, 0},
                      LayoutCase{"\0\0\0\0", 4, 64, 15, 0}));

TEST(Layout, SongFieldsAndPatternCountFromTheWholeOrderTable) {
  Rig t;
  ModuleBuilder b;
  // A pattern named beyond the song length still counts: 6 patterns are in the file.
  b.Orders({0, 1, 2, 1}).Restart(2).Order(100, 5);
  b.SetCell(5, 63, 3, 0x12, 0x123, 0xC, 0x40);
  b.Sample(1, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  const PlayerState& s = t.state();
  EXPECT_EQ(s.songLength, 4);
  EXPECT_EQ(s.restartPos, 2);
  EXPECT_EQ(s.orderTable[2], 2);
  EXPECT_EQ(s.orderTable[100], 5);
  EXPECT_EQ(t.dos.allocations.front(), 6 * 1024 / 16);
  const uint8_t* block = t.dos.Memory(s.patternSegment);
  const uint8_t cell[4] = {0x11, 0x23, 0x2C, 0x40};
  EXPECT_EQ(std::memcmp(block + 6 * 1024 - 4, cell, 4), 0);
  // The sample bytes come from after all six patterns.
  EXPECT_EQ(t.card.MemoryByte(0), 0x10);
}

TEST(Layout, PatternBlockOfTheExampleSong) {
  Rig t;
  ModuleBuilder b;
  b.Orders({0, 1, 2, 1});
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  // 3 patterns: 3072 bytes in 192 paragraphs; the scratch block went back.
  EXPECT_EQ(t.dos.allocations, (std::vector<uint16_t>{192, 4096}));
  EXPECT_EQ(t.dos.blocksHeld(), 1u);
  EXPECT_EQ(t.dos.arenaParagraphs() - t.dos.largestFreeParagraphs(), 192u);
}

TEST(Layout, EightChannelPatternsAndFifteenSamplePatternsFromByte600) {
  {
    Rig t;
    ModuleBuilder b("8CHN");
    b.Orders({1, 0}).SetCell(1, 0, 7, 1, 428);
    ASSERT_EQ(t.Load(b.Build()), kLoadOk);
    EXPECT_EQ(t.dos.allocations.front(), 2 * 2048 / 16);
    const uint8_t* cell = t.dos.Memory(t.state().patternSegment) + 2048 + 28;
    EXPECT_EQ(cell[1], 428 & 0xFF);
  }
  {
    Rig t;
    ModuleBuilder b = ModuleBuilder::FifteenSample();
    b.Orders({0}).SetCell(0, 0, 0, 1, 428);
    ASSERT_EQ(t.Load(b.Build()), kLoadOk);
    const uint8_t* cell = t.dos.Memory(t.state().patternSegment);
    EXPECT_EQ(cell[0], 0x01);
    EXPECT_EQ(cell[1], 0xAC);
    EXPECT_EQ(cell[2], 0x10);
  }
}

TEST(Layout, PatternDataOfWholeSixtyFourKilobytesIsReadAs65535AndOne) {
  Rig t;
  ModuleBuilder b;
  for (int i = 0; i < 128; ++i) b.Order(i, static_cast<uint8_t>(i));
  b.SetCell(63, 63, 3, 0, 0, 0, 0xA5);  // the last byte of the first 64 KB
  b.SetCell(64, 0, 0, 0x30, 0);         // the first byte of the second
  b.SetCell(127, 63, 3, 0, 0, 0, 0x5A);
  b.Sample(1, Ramp(6, 0x61));
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  // Header, two pieces of 65,535 + 1, the empty rest, then the sample.
  EXPECT_EQ(t.dos.reads, (std::vector<uint16_t>{1084, 65535, 1, 65535, 1, 0, 6}));
  const uint16_t seg = t.state().patternSegment;
  EXPECT_EQ(t.dos.allocations.front(), 8192);
  EXPECT_EQ(t.dos.Memory(seg)[65535], 0xA5);
  EXPECT_EQ(t.dos.Memory(seg + 4096)[0], 0x30);
  EXPECT_EQ(t.dos.Memory(seg + 4096)[65535], 0x5A);
  EXPECT_EQ(t.card.MemoryByte(0), 0x61);
}

TEST(Layout, HighestOrder255ReadsAll256Patterns) {
  Rig t;
  ModuleBuilder b;
  b.Orders({255}).SetCell(255, 63, 3, 0, 0, 0, 0x77).Sample(1, Ramp(6, 0x40));
  ASSERT_EQ(b.patternCount(), 256);
  ASSERT_EQ(t.Load(b.Build()), kLoadOk);
  EXPECT_EQ(t.dos.allocations.front(), 256 * 1024 / 16);
  const uint16_t seg = t.state().patternSegment;
  EXPECT_EQ(t.dos.Memory(seg + 3 * 4096)[65535], 0x77);
  EXPECT_EQ(t.card.MemoryByte(0), 0x40);  // the samples come after all 256 patterns
}

}  // namespace
}  // namespace trombulato::loader_test
