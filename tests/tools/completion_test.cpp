// The shell's completion of the tools' command lines, run in bash from the one completion file:
// each program's options, the shared options' values, and trombulato-run's command after --.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

using testing::ProcessOutcome;
using testing::RunProgram;
using testing::TempFolder;

struct CompletionCase {
  const char* words;       // the command line up to the cursor, the last word being completed
  const char* expected;    // one of the completions offered
  const char* notOffered;  // a completion that must not be offered ("" for none)
};

TEST(Completion, OptionsAndTheirValuesForEveryProgram) {
  TempFolder dir;
  const std::string file = TROMBULATO_SOURCE_DIR "/completion/trombulato.bash";
  const CompletionCase cases[] = {
      {"trombulato-render --ster", "--stereo", "--device"},
      {"trombulato-render --format o", "ogg", "wav"},
      {"trombulato-render --resampler ", "best", ""},
      {"trombulato-render x.mod --stereo ", "200", ""},
      {"trombulato-play --dev", "--device", "--format"},
      {"trombulato-play --device ", "none", ""},
      {"trombulato-play --repeat ", "-1", ""},
      {"trombulato-run --qu", "--quiet-fail", ""},
      {"trombulato-run --ultrasnd ", "220,1,1,7,5", ""},
      // After -- the words are the command's own: a command name first.
      {"trombulato-run song.mod -- bas", "bash", "--banner"},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.words);
    // The words as bash splits them, with an empty last word when the line ends in a space.
    const std::string script = "source '" + file +
                               "'\n"
                               "read -ra COMP_WORDS <<< \"$LINE\"\n"
                               "[[ $LINE == *' ' ]] && COMP_WORDS+=('')\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "complete -p \"${COMP_WORDS[0]}\" | grep -o -- '-F [^ ]*' | "
                               "{ read -r _ f; $f; printf '%s\\n' \"${COMPREPLY[@]}\"; }\n";
    const ProcessOutcome run =
        RunProgram("bash", {"-c", script}, dir.path, {std::string("LINE=") + c.words});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string offered = "\n" + run.out;
    EXPECT_NE(offered.find(std::string("\n") + c.expected + "\n"), std::string::npos) << run.out;
    if (*c.notOffered != '\0') {
      EXPECT_EQ(offered.find(std::string("\n") + c.notOffered + "\n"), std::string::npos)
          << run.out;
    }
  }
}

}  // namespace
}  // namespace trombulato
