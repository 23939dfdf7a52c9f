// The MOD variants the tools play: each is the same song as its data under the player's own
// signature ("M.K." with the channels widened to 4, "6CHN", "8CHN"), byte for byte once taken in,
// and so gives the same ticks; FLT8's two 4-channel halves lie side by side; more than 8
// channels are refused by name; --force takes no other tracker's file.

#include "tools/common/mod_variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tools/common/front_door.h"
#include "tools/common/song_session.h"

namespace trombulato {
namespace {

constexpr uint16_t kPeriod = 428;

// Two patterns (played 0, 1, 0): on every channel up to `channels` a note and an effect, each
// cell told from the others by its sample, period and parameter.
ModuleBuilder Song(const std::string& signature, int channels, int laidOut) {
  ModuleBuilder b(signature);
  b.Channels(laidOut).Orders({0, 1, 0});
  b.Sample(1, std::vector<uint8_t>(64, 0x20), 64, 0, 32);
  b.Sample(2, std::vector<uint8_t>(128, 0xE0), 40);
  for (int p = 0; p < 2; ++p) {
    for (int c = 0; c < channels; ++c) {
      b.SetCell(p, 4 * c, c, static_cast<uint8_t>(1 + (c + p) % 2), uint16_t(kPeriod - 8 * c), 0xC,
                static_cast<uint8_t>(10 + c + 16 * p));
    }
  }
  b.SetCell(1, 40, 0, 0, 0, 0xD, 0x05);
  return b;
}

struct VariantCase {
  const char* signature;
  int channels;
  const char* played;  // the player's signature it plays under
  int playedChannels;
};

class Variant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variant, IsTheSameSongUnderThePlayersSignature) {
  const VariantCase& c = GetParam();
  tools::ModuleInput input;
  input.path = input.shown = "variant.mod";
  input.file.bytes = Song(c.signature, c.channels, c.channels).Build();
  std::string message;
  ASSERT_TRUE(tools::AcceptModuleInput(&input, false, &message)) << message;
  ASSERT_TRUE(input.variant.has_value());
  EXPECT_EQ(input.variant->signature, c.signature);
  EXPECT_EQ(input.variant->channels, c.channels);
  EXPECT_EQ(input.file.bytes, Song(c.played, c.channels, c.playedChannels).Build());
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, Variant,
    ::testing::Values(VariantCase{"M!K!", 4, "M.K.", 4}, VariantCase{"4CHN", 4, "M.K.", 4},
                      VariantCase{"1CHN", 1, "M.K.", 4}, VariantCase{"2CHN", 2, "M.K.", 4},
                      VariantCase{"3CHN", 3, "M.K.", 4}, VariantCase{"5CHN", 5, "6CHN", 6},
                      VariantCase{"7CHN", 7, "8CHN", 8}, VariantCase{"08CH", 8, "8CHN", 8},
                      VariantCase{"CD81", 8, "8CHN", 8}, VariantCase{"OKTA", 8, "8CHN", 8},
                      VariantCase{"TDZ2", 2, "M.K.", 4}),
    [](const auto& info) {
      std::string name;
      for (const char ch : std::string(info.param.signature)) {
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      }
      return name;
    });

// FLT8 stores pattern k's channels 0-3 as its 4-channel pattern 2k and channels 4-7 as 2k + 1,
// and its order positions name 2k.
std::vector<uint8_t> Flt8Of(const ModuleBuilder& eight) {
  const std::vector<uint8_t> bytes = eight.Build();
  tools::ModuleSummary m;
  EXPECT_TRUE(tools::ReadModuleSummary(bytes, &m));
  ModuleBuilder b("FLT8");
  b.Channels(4).Orders({0, 2, 0}).SetPatternCount(4);
  b.Sample(1, std::vector<uint8_t>(64, 0x20), 64, 0, 32);
  b.Sample(2, std::vector<uint8_t>(128, 0xE0), 40);
  for (int p = 0; p < 2; ++p) {
    for (int row = 0; row < 64; ++row) {
      for (int c = 0; c < 8; ++c) {
        const PatternCell cell = tools::ReadPatternCell(bytes, m, p, row, c);
        b.SetCell(2 * p + c / 4, row, c % 4, cell.sample, cell.period, cell.command,
                  cell.parameter);
      }
    }
  }
  return b.Build();
}

TEST(Variant, Flt8HalvesLieSideBySide) {
  tools::ModuleInput input;
  input.path = input.shown = "flt8.mod";
  input.file.bytes = Flt8Of(Song("8CHN", 8, 8));
  std::string message;
  ASSERT_TRUE(tools::AcceptModuleInput(&input, false, &message)) << message;
  EXPECT_EQ(input.variant->channels, 8);
  EXPECT_EQ(input.file.bytes, Song("8CHN", 8, 8).Build());
}

// The ticks through the whole road, a session on each: the variant's and the player's own file's
// channel records after every tick are the same.
TEST(Variant, GivesTheTicksOfTheSameData) {
  for (const auto& [variant, own] :
       {std::pair{Song("2CHN", 2, 2).Build(), Song("M.K.", 2, 4).Build()},
        std::pair{Flt8Of(Song("8CHN", 8, 8)), Song("8CHN", 8, 8).Build()}}) {
    std::vector<std::vector<uint8_t>> logs;
    for (const std::vector<uint8_t>& bytes : {variant, own}) {
      tools::ModuleInput input;
      input.path = input.shown = "song.mod";
      input.file.bytes = bytes;
      std::string message;
      ASSERT_TRUE(tools::AcceptModuleInput(&input, false, &message)) << message;
      tools::PlaybackOptions options;
      options.rules = SongRuleSet::kTracker;
      tools::Rig rig(options, tools::RigSetup{.card = false});
      std::vector<uint8_t> log;
      tools::SongSession* running = nullptr;
      tools::SongSession session(rig, options, [&](const SongPosition&, bool) {
        const tools::SongMoment m = running->Read();
        const auto* from = reinterpret_cast<const uint8_t*>(m.channels);
        log.insert(log.end(), from, from + sizeof m.channels);
      });
      running = &session;
      ASSERT_TRUE(session.Load(input, &message)) << message;
      session.Start();
      while (session.Step()) {
      }
      logs.push_back(log);
    }
    EXPECT_GT(logs[0].size(), 0u);
    EXPECT_EQ(logs[0], logs[1]);
  }
}

TEST(Variant, MoreThanEightChannelsAreRefusedByName) {
  for (const auto& [signature, said] : {std::pair{"16CH", "16 channels; this player has 8"},
                                        std::pair{"9CHN", "9 channels; this player has 8"}}) {
    tools::ModuleInput input;
    input.path = input.shown = "wide.mod";
    input.file.bytes = ModuleBuilder(signature).Build();
    std::string message;
    EXPECT_FALSE(tools::AcceptModuleInput(&input, true, &message));
    EXPECT_EQ(message, std::string("cannot load wide.mod: ") + said);
  }
}

// --force takes a file without a signature whose header is implausible, as the 15-sample layout;
// never a file of another tracker's 31-sample layout (as M&K! marks one), which it would
// read as 15 samples of noise.
TEST(Variant, ForceOnlyOverridesThePlausibilityRule) {
  tools::ModuleInput other;
  other.path = other.shown = "other.mod";
  other.file.bytes = ModuleBuilder("M&K!").Orders({0}).Build();
  std::string message;
  EXPECT_FALSE(tools::AcceptModuleInput(&other, true, &message));
  EXPECT_NE(message.find("\"M&K!\""), std::string::npos) << message;

  tools::ModuleInput doubtful;
  doubtful.path = doubtful.shown = "doubtful.mod";
  doubtful.file.bytes = ModuleBuilder::FifteenSample().Orders({0}).Poke(470, {0}).Build();
  EXPECT_FALSE(tools::AcceptModuleInput(&doubtful, false, &message));
  EXPECT_TRUE(tools::AcceptModuleInput(&doubtful, true, &message));
}

}  // namespace
}  // namespace trombulato
