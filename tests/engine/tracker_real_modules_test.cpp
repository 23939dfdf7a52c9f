// The fetched real modules' lengths under the tracker rules, against the peers' figures for them:
//   bench/peer-figures --fetched   (libopenmpt 0.6.9: the first sub-song's length, as
//                                   openmpt123 --info --subsong 0 prints it; libxmp 4.5.0: the
//                                   main sequence's, as xmp -v prints it in whole seconds)
// Wherever the two agree within 0.1 s, the tracker rules' length is within 0.1 s of openmpt's.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/fetched_modules.h"
#include "tests/support/song_runs.h"

namespace trombulato::testing {
namespace {

namespace fs = std::filesystem;

struct PeerLengths {
  double openmpt;
  double xmp;
  bool mod = true;  // false: a file of another format under a .mod name (the player refuses it)
};

const std::map<std::string, PeerLengths> kPeers = {
    {"finally.mod", {101.640, 101.640}},
    {"hiscore.mod", {38.400, 38.400}},
    {"hiscreen.mod", {7.680, 7.680}},
    {"kaupunki.mod", {64.000, 64.000}},
    {"klovninarki.mod", {226.560, 226.560}},
    {"4est_fulla3s.mod", {25.600, 25.600}},
    {"front_1.mod", {51.200, 51.200}},
    {"getzznew.mod", {111.360, 111.360}},
    {"magic.mod", {166.920, 166.920}},
    {"ramcharg.mod", {153.600, 153.600}},
    {"area1-game.mod", {84.480, 84.480}},
    {"area1-game2.mod", {84.480, 84.480, false}},  // an XM module
    {"area2-game.mod", {96.000, 96.000}},
    {"area3-game.mod", {111.360, 111.360}},
    {"area4-game.mod", {83.580, 83.580}},
    {"area5-game.mod", {89.660, 89.660}},
    {"fridge-in-space_from_reg-zbb.mod", {279.900, 279.900}},
    {"gardien-go.mod", {83.200, 83.200}},
    {"high-score.mod", {69.120, 69.120}},
    {"in-game-music-1_reg.mod", {499.200, 499.200}},
    {"mon-lapin_reg-zbb.mod", {301.680, 299.440}},  // the peers differ: no figure to hold to
    {"over-theme.mod", {92.160, 92.160}},
    {"tecno-winn.mod", {201.120, 201.120}},
    {"tecnoballz.mod", {192.580, 192.580}},
    {"termigator_reg-zbb.mod", {96.480, 96.480}},
};

constexpr double kAgreeSeconds = 0.1;

TEST(TrackerRealModules, LastAsOpenmptWhereThePeersAgree) {
  const std::vector<fs::path> modules = FetchedModules();
  if (modules.empty()) {
    if (InCi()) FAIL() << MissingModulesMessage();
    GTEST_SKIP() << MissingModulesMessage();
  }
  int held = 0;
  for (const fs::path& module : modules) {
    SCOPED_TRACE(module.string());
    const auto peers = kPeers.find(module.filename().string());
    ASSERT_NE(peers, kPeers.end()) << "a fetched module without the peers' figures";
    const SongLength length = MeasureSongLength(ReadWholeFile(module), SongRuleSet::kTracker, 1200);
    EXPECT_EQ(length.loaded, peers->second.mod);
    if (!length.loaded || std::fabs(peers->second.openmpt - peers->second.xmp) > kAgreeSeconds) {
      continue;
    }
    EXPECT_TRUE(length.loops);
    EXPECT_NEAR(length.seconds, peers->second.openmpt, kAgreeSeconds);
    ++held;
  }
  EXPECT_GT(held, 0);
}

}  // namespace
}  // namespace trombulato::testing
