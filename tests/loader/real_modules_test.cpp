// Every module fetched from the game-data packages loads from disk through the host's DOS: the
// layout its signature gives, all its sample bytes on the card, nothing left open or held but the
// pattern block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loader/loader.h"
#include "tests/support/fetched_modules.h"
#include "tests/support/module_builder.h"
#include "tests/support/test_player.h"

namespace trombulato {
namespace {

using testing::FetchedModules;

bool KnownSignature(const std::vector<uint8_t>& file) {
  static const char* const kSignatures[] = {"M.K.", "FLT4", "6CHN", "8CHN", "OCTA"};
  if (file.size() < 1084) return false;
  for (const char* s : kSignatures) {
    if (std::memcmp(&file[1080], s, 4) == 0) return true;
  }
  return false;
}

uint16_t BigEndian16(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

TEST(RealModules, EveryFetchedModuleLoads) {
  const auto modules = FetchedModules();
  if (modules.empty()) {
    if (testing::InCi()) FAIL() << testing::MissingModulesMessage();
    GTEST_SKIP() << testing::MissingModulesMessage();
  }
  int withoutSignature = 0;
  for (const auto& path : modules) {
    SCOPED_TRACE(path.string());
    const std::vector<uint8_t> file = testing::ReadWholeFile(path);
    testing::TestPlayer t(HostDos::kDefaultArenaBytes, /*recording=*/false);
    const uint16_t result = LoadModuleFile(t.player, path.c_str());
    EXPECT_EQ(t.dos.openFiles(), 0u);
    const PlayerState& s = t.state();
    if (!KnownSignature(file)) {
      // Read as the older layout; whatever it holds, the load ends cleanly.
      ++withoutSignature;
      EXPECT_EQ(s.sampleCount, 15);
      EXPECT_EQ(s.channelCount, 4);
      EXPECT_TRUE(result == kLoadOk || result == kLoadIncomplete) << result;
      EXPECT_EQ(t.dos.blocksHeld(), result == kLoadOk ? 1u : 0u);
      continue;
    }
    ASSERT_EQ(result, kLoadOk);
    EXPECT_EQ(s.channelCount, ModuleBuilder::ChannelsOf(
                                  std::string(reinterpret_cast<const char*>(&file[1080]), 4)));
    EXPECT_EQ(s.sampleCount, 31);
    EXPECT_EQ(t.dos.blocksHeld(), 1u);

    // The samples lie one after another on the card, each followed by a copy of its last byte.
    size_t at = 1084;
    uint8_t highest = 0;
    for (int i = 0; i < 128; ++i) highest = std::max(highest, file[952 + i]);
    at += size_t(highest + 1) * s.channelCount * 256;
    uint32_t card = 0;
    for (int i = 0; i < 31; ++i) {
      const uint16_t words = BigEndian16(file, 42 + 30 * i);
      if (words < 3) continue;
      const size_t bytes = 2u * words;
      ASSERT_LE(at + bytes, file.size()) << "sample " << i + 1;
      EXPECT_EQ(s.sampleInfo.sampleDramAddr[i], card);
      EXPECT_EQ(s.sampleInfo.sampleLength[i], bytes);
      EXPECT_EQ(t.card.MemoryByte(card), file[at]);
      EXPECT_EQ(t.card.MemoryByte(card + bytes - 1), file[at + bytes - 1]);
      EXPECT_EQ(t.card.MemoryByte(card + bytes), file[at + bytes - 1]);
      at += bytes;
      card += bytes + 1;
    }
    EXPECT_EQ(s.dramLoad, card);
  }
  EXPECT_GE(withoutSignature, 1);  // the packages hold one such file
}

}  // namespace
}  // namespace trombulato
