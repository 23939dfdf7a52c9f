// The gain that cannot clip: --gain 12 on every fetched module, under either rule set, leaves no
// sample past -1 dBFS after the rate converter (the limiter is the render's last stage), while
// --limiter off lets the same gain clip; at 0 dB the limiter touches nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fetched_modules.h"
#include "tests/tools/in_process.h"
#include "tests/tools/tool_process.h"
#include "tools/render/render_command.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
constexpr int kCeiling = 29205;  // -1 dBFS

int Peak(const testing::SoundFile& s) {
  int peak = 0;
  for (const short v : s.samples) peak = std::max(peak, std::abs(int(v)));
  return peak;
}

int RenderPeak(const fs::path& module, const testing::TempFolder& dir,
               std::vector<std::string> options) {
  std::vector<std::string> args = {module.string(), "-o", "out.wav", "--seconds", "40"};
  args.insert(args.end(), options.begin(), options.end());
  const testing::ProcessOutcome run =
      testing::RunInProcess(render::RenderCommand, "trombulato-render", args, dir.path);
  EXPECT_EQ(run.status, 0) << run.err;
  return Peak(testing::ReadSoundFile(dir.path / "out.wav"));
}

TEST(Limiter, GainTwelveNeverClipsTheFetchedModules) {
  const std::vector<fs::path> modules = testing::FetchedModules();
  if (modules.empty()) {
    if (testing::InCi()) FAIL() << testing::MissingModulesMessage();
    GTEST_SKIP() << testing::MissingModulesMessage();
  }
  testing::TempFolder dir;
  int clippedWithout = 0;
  for (const fs::path& module : modules) {
    if (module.filename() == "area1-game2.mod") continue;  // an XM module, refused
    SCOPED_TRACE(module.string());
    for (const char* rules : {"card", "tracker"}) {
      EXPECT_LE(RenderPeak(module, dir, {"--gain", "12", "--rules", rules}), kCeiling) << rules;
    }
    if (RenderPeak(module, dir, {"--gain", "12", "--rules", "tracker", "--limiter", "off"}) >=
        32767) {
      ++clippedWithout;
    }
  }
  // Without the limiter the same gain does clip most of them.
  EXPECT_GT(clippedWithout, 10);
}

}  // namespace
}  // namespace trombulato
