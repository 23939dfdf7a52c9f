// The test module builder writes every field where the loader will look for it.
#include "tests/support/module_builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace trombulato {
namespace {

TEST(ModuleBuilder, ThirtyOneSampleLayout) {
  ModuleBuilder b("6CHN");
  b.Orders({0, 2, 1}).Restart(1).Sample(2, std::vector<uint8_t>(6, 0x11), 40, 1, 2, 5);
  b.SetCell(2, 63, 5, 0x1F, 0x3AC, 0xE, 0x9A);
  const std::vector<uint8_t> f = b.Build();
  EXPECT_EQ(b.channels(), 6);
  EXPECT_EQ(b.patternCount(), 3);
  ASSERT_EQ(f.size(), 1084u + 3 * 6 * 256 + 6);
  EXPECT_EQ(std::memcmp(&f[1080], "6CHN", 4), 0);
  EXPECT_EQ(f[950], 3);
  EXPECT_EQ(f[951], 1);
  EXPECT_EQ(f[953], 2);
  // Record 2: length 3 words, finetune 5, volume 40, loop 1 and 2 words.
  const uint8_t record[8] = {0, 3, 5, 40, 0, 1, 0, 2};
  EXPECT_EQ(std::memcmp(&f[50 + 22], record, 8), 0);
  const size_t cell = 1084 + 2 * 1536 + 63 * 24 + 5 * 4;
  const uint8_t bytes[4] = {0x13, 0xAC, 0xFE, 0x9A};
  EXPECT_EQ(std::memcmp(&f[cell], bytes, 4), 0);
  EXPECT_EQ(b.SampleDataOffset(2), 1084u + 3 * 1536);
  EXPECT_EQ(f[b.SampleDataOffset(2)], 0x11);
}

TEST(ModuleBuilder, FifteenSampleLayoutAndDamage) {
  ModuleBuilder b = ModuleBuilder::FifteenSample();
  b.Order(5, 1).Sample(15, {1, 2, 3, 4}).Poke(2000, {9}).TruncateTo(1500);
  const std::vector<uint8_t> f = b.Build();
  EXPECT_EQ(b.sampleCount(), 15);
  EXPECT_EQ(b.patternCount(), 2);
  EXPECT_EQ(b.SampleDataOffset(15), 600u + 2048);
  EXPECT_EQ(f[470], 1);
  EXPECT_EQ(f[477], 1);
  EXPECT_EQ(f[20 + 14 * 30 + 23], 2);  // record 15's length
  EXPECT_EQ(f.size(), 1500u);          // grown by the poke, then cut
}

TEST(ModuleBuilder, HighestOrder255WritesAll256Patterns) {
  ModuleBuilder b;
  b.Order(127, 255);
  EXPECT_EQ(b.patternCount(), 256);
  EXPECT_EQ(b.Build().size(), 1084u + 256 * 1024);
}

}  // namespace
}  // namespace trombulato
