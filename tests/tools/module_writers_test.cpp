// The two module writers (the demo maker's and the tests' builder) against the two readers (the
// player's loader and the tools' module information), field for field: one module is written by
// both, each file is read by both, and every field read is the one written. All four go through
// the one layout, so none of them can drift from it alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/module_layout.h"
#include "tests/support/module_builder.h"
#include "tests/support/test_player.h"
#include "tools/common/module_info.h"
#include "tools/make-demo/demo_song.h"
#include "tools/make-demo/module_writer.h"

namespace trombulato {
namespace {

// A small module of `channels` with every kind of field set: negative finetune, a loop, a sample
// too short to store bytes, a restart position, an order table that names a pattern twice and
// cells that use every bit of their four bytes.
demo::Module Described(int channels) {
  demo::Module m;
  m.title = "two writers";
  m.channels = channels;
  m.restart = 1;
  demo::ModuleSample lead{"lead", std::vector<int8_t>(200, 0x21), 48, 0x0E, 40, 100};
  demo::ModuleSample click{"click", std::vector<int8_t>(4, -5), 64, 0x07, 0, 0};
  demo::ModuleSample bass{"bass line", std::vector<int8_t>(64, -32), 12, 0x08, 0, 0};
  m.samples = {lead, click, bass};
  m.orders = {0, 2, 1, 2};
  for (int p = 0; p < 3; ++p) {
    demo::ModulePattern pattern(channels);
    pattern.at(0, 0) = {1, 428, 0xC, 0x30};
    pattern.at(63, channels - 1) = {0x1F, 0xFFF, 0xE, 0x9A};
    pattern.at(p + 1, p % channels) = {3, 113, 0x4, static_cast<uint8_t>(0x40 + p)};
    m.patterns.push_back(pattern);
  }
  return m;
}

// The same module through the tests' builder, field by field as the demo writer stores it (loops
// in words, 1 word of loop for "no loop", the signature the channel count gives).
std::vector<uint8_t> BuiltLikeTheDemo(const demo::Module& m) {
  const char* signature = m.channels == 4 ? "M.K." : m.channels == 6 ? "6CHN" : "8CHN";
  ModuleBuilder b(signature);
  b.Title(m.title).Restart(m.restart);
  for (size_t i = 0; i < m.orders.size(); ++i) b.Order(int(i), m.orders[i]);
  b.SongLength(static_cast<uint8_t>(m.orders.size()));
  for (int n = 1; n <= kSamples31; ++n) b.Record(n, {"", 0, 0, 0, 0, 1});
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const demo::ModuleSample& s = m.samples[i];
    const bool loops = s.loopLength > 2;
    const std::vector<uint8_t> data(s.data.begin(), s.data.end());
    b.Sample(int(i) + 1, data, s.volume, loops ? s.loopStart / 2 : 0, loops ? s.loopLength / 2 : 1,
             s.finetune);
    b.RecordAt(int(i) + 1).name = s.name;
    // A sample of up to two words stores no bytes.
    if (data.size() < 6) b.Data(int(i) + 1, {});
  }
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    for (int row = 0; row < kRowsPerPattern; ++row) {
      for (int c = 0; c < m.channels; ++c) {
        const PatternCell& cell = m.patterns[p].cells[size_t(row * m.channels + c)];
        if (cell == PatternCell{}) continue;
        b.SetCell(int(p), row, c, cell.sample, cell.period, cell.command, cell.parameter);
      }
    }
  }
  return b.Build();
}

// What every reader must find in a file of `m`.
void ExpectReadsAsDescribed(const demo::Module& m, const std::vector<uint8_t>& file) {
  // The tools' information.
  tools::ModuleSummary summary;
  ASSERT_TRUE(tools::ReadModuleSummary(file, &summary));
  EXPECT_EQ(summary.title, m.title);
  EXPECT_TRUE(summary.thirtyOneSamples);
  EXPECT_EQ(summary.channels, m.channels);
  EXPECT_EQ(tools::PlayerSignatureChannels(file), m.channels);
  EXPECT_EQ(summary.songLength, int(m.orders.size()));
  EXPECT_EQ(summary.restartPos, m.restart);
  EXPECT_EQ(summary.patterns, int(m.patterns.size()));
  ASSERT_EQ(summary.samples.size(), size_t(kSamples31));
  for (size_t i = 0; i < m.orders.size(); ++i) EXPECT_EQ(summary.orders[i], m.orders[i]) << i;

  // The player's loader.
  testing::TestPlayer player(HostDos::kDefaultArenaBytes, false);
  ASSERT_EQ(player.Load(file), kLoadOk);
  const PlayerState& s = player.state();
  EXPECT_EQ(s.channelCount, m.channels);
  EXPECT_EQ(s.sampleCount, kSamples31);
  EXPECT_EQ(s.songLength, m.orders.size());
  EXPECT_EQ(s.restartPos, m.restart);
  for (size_t i = 0; i < m.orders.size(); ++i) EXPECT_EQ(s.orderTable[i], m.orders[i]) << i;

  for (int i = 0; i < kSamples31; ++i) {
    SCOPED_TRACE("sample " + std::to_string(i + 1));
    const tools::SampleSummary& read = summary.samples[size_t(i)];
    const bool given = i < int(m.samples.size());
    const demo::ModuleSample none{"", {}, 0, 0, 0, 0};
    const demo::ModuleSample& w = given ? m.samples[size_t(i)] : none;
    const bool loops = w.loopLength > 2;
    EXPECT_EQ(read.number, i + 1);
    EXPECT_EQ(read.name, w.name);
    EXPECT_EQ(read.length, w.data.size());
    EXPECT_EQ(read.volume, w.volume);
    EXPECT_EQ(read.finetune, w.finetune < 8 ? w.finetune : w.finetune - 16);
    EXPECT_EQ(read.loopStart, loops ? w.loopStart : 0u);
    EXPECT_EQ(read.loopLength, loops ? w.loopLength : 2u);
    // The loader keeps what it could load: no bytes for a sample of two words, and a loop only
    // inside the sample.
    const uint16_t loaded = w.data.size() >= 6 ? uint16_t(w.data.size()) : 0;
    EXPECT_EQ(s.sampleInfo.sampleLength[i], loaded);
    EXPECT_EQ(s.sampleInfo.sampleVolume[i], w.volume);
    EXPECT_EQ(s.sampleInfo.sampleFinetune[i], w.finetune);
    EXPECT_EQ(s.sampleInfo.sampleLoopStart[i], loaded > 0 && loops ? w.loopStart : 0);
    EXPECT_EQ(s.sampleInfo.sampleLoopLength[i], loaded > 0 ? (loops ? w.loopLength : 2) : 0);
  }

  // Every cell, as the tools read it from the file and as the sequencer reads the loader's
  // pattern block.
  const uint8_t* block = player.dos.Memory(s.patternSegment);
  ASSERT_NE(block, nullptr);
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    for (int row = 0; row < kRowsPerPattern; ++row) {
      for (int c = 0; c < m.channels; ++c) {
        const PatternCell& want = m.patterns[p].cells[size_t(row * m.channels + c)];
        const PatternCell fromFile = tools::ReadPatternCell(file, summary, int(p), row, c);
        const PatternCell fromBlock = DecodeCell(
            block + CellOffset(uint32_t(p), uint32_t(row), uint32_t(c), uint32_t(m.channels)));
        ASSERT_EQ(fromFile, want) << "pattern " << p << " row " << row << " channel " << c;
        ASSERT_EQ(fromBlock, want) << "pattern " << p << " row " << row << " channel " << c;
      }
    }
  }
}

class TwoWriters : public ::testing::TestWithParam<int> {};

TEST_P(TwoWriters, WriteOneFileThatTheLoaderAndTheToolsReadFieldForField) {
  const demo::Module m = Described(GetParam());
  const std::vector<uint8_t> demoFile = demo::WriteModule(m);
  const std::vector<uint8_t> builtFile = BuiltLikeTheDemo(m);
  ASSERT_FALSE(demoFile.empty());
  EXPECT_EQ(demoFile, builtFile);
  for (const std::vector<uint8_t>* file : {&demoFile, &builtFile}) {
    SCOPED_TRACE(file == &demoFile ? "the demo writer's file" : "the builder's file");
    ExpectReadsAsDescribed(m, *file);
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, TwoWriters, ::testing::Values(4, 6, 8));

// The demo itself: six channels, a tune's worth of cells.
TEST(TwoWriters, TheDemoTuneReadsAsItIsDescribed) {
  const demo::Module m = demo::DemoModule();
  const std::vector<uint8_t> file = demo::WriteModule(m);
  EXPECT_EQ(file, BuiltLikeTheDemo(m));
  ExpectReadsAsDescribed(m, file);
}

}  // namespace
}  // namespace trombulato
