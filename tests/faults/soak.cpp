// The soak: every fetched real module played for ten minutes of virtual time on the software
// card, with the engine's rules checked after every timer interrupt, and nothing held afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/play_check.h"
#include "tests/support/fetched_modules.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSoakInterrupts = 10 * 60 * checks::kInterruptsPerSecond;

class Soak : public ::testing::TestWithParam<fs::path> {};

TEST_P(Soak, TenMinutesKeepTheRules) {
  std::vector<uint8_t> file = testing::ReadWholeFile(GetParam());
  const bool signature = checks::SignatureChannels(file) != 0;
  const checks::PlayOutcome out =
      checks::PlayModuleBytes(std::move(file), checks::PlayDepth{kSoakInterrupts});
  EXPECT_EQ(out.fault, "");
  if (!signature && out.loadError == kLoadIncomplete) {
    // A file of another tracker's layout, read as the 15-sample layout, is too short for the
    // patterns it then names: refused, and nothing held (no fault above). That is its outcome,
    // not a skip.
    EXPECT_FALSE(out.loaded);
    return;
  }
  ASSERT_TRUE(out.loaded) << "load result " << out.loadError;
  EXPECT_EQ(out.interrupts, kSoakInterrupts);
}

std::string NameOf(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Fetched, Soak, ::testing::ValuesIn(testing::FetchedModules()), NameOf);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Soak);

TEST(SoakModules, AreThere) {
  if (testing::FetchedModules().empty()) {
    if (testing::InCi()) FAIL() << testing::MissingModulesMessage();
    GTEST_SKIP() << testing::MissingModulesMessage();
  }
}

}  // namespace
}  // namespace trombulato
