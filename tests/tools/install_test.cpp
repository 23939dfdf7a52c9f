// `cmake --install` of the built tree into a temporary prefix: the programs in bin/ run from
// there, each has a manual page that man reads, and the completions of the renderer, the runner
// and the player are in place.

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

using testing::ProcessOutcome;
using testing::RunProgram;
using testing::TempFolder;
namespace fs = std::filesystem;

TEST(Install, ProgramsManualPagesAndCompletion) {
  TempFolder dir;
  const fs::path prefix = dir.path / "prefix";
  const ProcessOutcome install = RunProgram(
      "cmake", {"--install", TROMBULATO_BINARY_DIR, "--prefix", prefix.string()}, dir.path);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  for (const std::string program :
       {"trombulato", "trombulato-render", "trombulato-play", "trombulato-make-demo",
        "trombulato-run", "trombulato-ctl"}) {
    SCOPED_TRACE(program);
    const ProcessOutcome version =
        RunProgram((prefix / "bin" / program).string(), {"--version"}, dir.path);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with(program + " ")) << version.out;
    const fs::path page = prefix / "share/man/man1" / (program + ".1");
    ASSERT_TRUE(fs::exists(page));
    const ProcessOutcome man =
        RunProgram("man", {"-l", page.string()}, dir.path, {"MANPAGER=cat", "MANWIDTH=100"});
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_NE(man.out.find("NAME"), std::string::npos) << man.out;
    EXPECT_NE(man.out.find(program + " - "), std::string::npos) << man.out;
    EXPECT_NE(man.out.find("DESCRIPTION"), std::string::npos);
  }
  const ProcessOutcome render = RunProgram(
      "man", {"-l", (prefix / "share/man/man1/trombulato-render.1").string()}, dir.path,
      {"MANPAGER=cat", "MANWIDTH=100"});
  EXPECT_NE(render.out.find("--repeat N"), std::string::npos);
  EXPECT_NE(render.out.find("Exit status:"), std::string::npos) << render.out;
  EXPECT_TRUE(fs::exists(prefix / "share/bash-completion/completions/trombulato-render"));
  const ProcessOutcome play = RunProgram(
      "man", {"-l", (prefix / "share/man/man1/trombulato-play.1").string()}, dir.path,
      {"MANPAGER=cat", "MANWIDTH=100"});
  EXPECT_NE(play.out.find("--effects DIR"), std::string::npos) << play.out;
  EXPECT_NE(play.out.find("Keys:"), std::string::npos);
  for (const char* program : {"trombulato-run", "trombulato-play", "trombulato-ctl"}) {
    EXPECT_TRUE(fs::exists(prefix / "share/bash-completion/completions" / program)) << program;
  }
}

}  // namespace
}  // namespace trombulato
