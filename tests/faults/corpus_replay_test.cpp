// Every file of the fuzz target's seed corpus, damaged ones and the cases the fuzzer once broke
// included ("regress-empty": an empty memory file's read once handed memcpy a null source),
// played through the same checks as the fuzzer's, so the ordinary suites (and the
// sanitizer suite) keep them covered.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

TEST(FuzzCorpus, EveryFilePlaysWithItsRulesKept) {
  const std::vector<fs::path> files = CorpusFiles();
  ASSERT_GE(files.size(), 40u) << "the seed corpus is missing";
  int loaded = 0;
  for (const fs::path& file : files) {
    const checks::PlayOutcome out =
        checks::PlayModuleBytes(testing::ReadWholeFile(file), checks::kWholeRun);
    EXPECT_EQ(out.fault, "") << file.filename();
    // The seeds named for a signature, the layout or an effect are whole modules.
    const std::string name = file.filename().string();
    if (name.rfind("effect-", 0) == 0 || name.rfind("signature-", 0) == 0) {
      EXPECT_TRUE(out.loaded) << name << ": load result " << out.loadError;
      EXPECT_EQ(out.interrupts, 3 * checks::kInterruptsPerSecond) << name;
    }
    loaded += out.loaded;
  }
  EXPECT_GT(loaded, 30);
}

}  // namespace
}  // namespace trombulato
