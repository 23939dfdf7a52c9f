// Every file of the fuzz targets' seed corpus, damaged ones and the cases the fuzzers once broke
// included ("regress-empty": an empty memory file's read once handed memcpy a null source), played
// through the same checks as the fuzzers', at both depths, so the ordinary suites (and the
// sanitizer suite) keep them covered; and mixed by every version of the card's inner loops, which
// must give the same frames to the bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz/play_check.h"
#include "tests/support/fetched_modules.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry :
       fs::directory_iterator(fs::path(TROMBULATO_SOURCE_DIR) / "fuzz/corpus")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool StartsWith(const std::string& name, const char* prefix) {
  return name.rfind(prefix, 0) == 0;
}

TEST(FuzzCorpus, EveryFilePlaysWithItsRulesKept) {
  const std::vector<fs::path> files = CorpusFiles();
  ASSERT_GE(files.size(), 40u) << "the seed corpus is missing";
  int loaded = 0;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const std::vector<uint8_t> bytes = testing::ReadWholeFile(file);
    const checks::PlayOutcome out = checks::PlayModuleBytes(bytes, checks::kWholeRun);
    EXPECT_EQ(out.fault, "") << name;
    // The seeds named for a signature, an effect or a real module are whole modules.
    const bool whole =
        StartsWith(name, "effect-") || StartsWith(name, "signature-") || StartsWith(name, "real-");
    if (whole) {
      EXPECT_TRUE(out.loaded) << name << ": load result " << out.loadError;
      EXPECT_EQ(out.interrupts, checks::kWholeRun.interrupts) << name;
    }
    loaded += out.loaded;
  }
  EXPECT_GT(loaded, 30);
}

// The fast target's depth: the file's first 64 song ticks, unmixed, on a small DOS, for the files
// it takes. A seed that keeps the start tempo ends after its 64th tick (one in 20 interrupts) and
// the two stages after it.
TEST(FuzzCorpus, TheFirstRowsOfEveryFileKeepTheRules) {
  int taken = 0;
  for (const fs::path& file : CorpusFiles()) {
    const std::string name = file.filename().string();
    const std::vector<uint8_t> bytes = testing::ReadWholeFile(file);
    if (!checks::Takes(checks::kFirstRows, bytes)) continue;
    ++taken;
    const checks::PlayOutcome out = checks::PlayModuleBytes(bytes, checks::kFirstRows);
    EXPECT_EQ(out.fault, "") << name;
    if (StartsWith(name, "signature-")) {
      EXPECT_TRUE(out.loaded) << name;
      EXPECT_EQ(out.songTicks, checks::kFirstRows.songTicks) << name;
      EXPECT_GE(out.interrupts, 64u * 20 + 5) << name;
      EXPECT_LE(out.interrupts, 64u * 20 + 6) << name;
    }
  }
  EXPECT_GT(taken, 40);
}

TEST(FuzzCorpus, EveryVersionOfTheCardMixesTheSameFrames) {
  if (MachineVectorLevel() == VectorLevel::kPlain) GTEST_SKIP() << "only the plain loops here";
  std::set<uint64_t> distinct;
  for (const fs::path& file : CorpusFiles()) {
    const std::vector<uint8_t> bytes = testing::ReadWholeFile(file);
    const checks::PlayOutcome plain =
        checks::PlayModuleBytes(bytes, checks::kWholeRun, VectorLevel::kPlain);
    distinct.insert(plain.frameDigest);
    for (VectorLevel level : {VectorLevel::kBaseline, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
      if (level > MachineVectorLevel()) continue;
      const checks::PlayOutcome out = checks::PlayModuleBytes(bytes, checks::kWholeRun, level);
      EXPECT_EQ(out.frameDigest, plain.frameDigest)
          << file.filename() << ": " << VectorLevelName(level) << " against the plain loops";
    }
  }
  // Most files sound, each its own way: the frames compared are not all silence.
  EXPECT_GT(distinct.size(), 40u);
}

}  // namespace
}  // namespace trombulato
