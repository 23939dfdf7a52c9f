// The shell's completion of the tools' command lines, run in bash from the one completion file:
// each program's options, the shared options' values, file names with spaces however they are
// typed, trombulato-run's command after --, and trombulato-ctl's requests; and, in an interactive
// bash on a terminal, the line a Tab leaves for a folder whose name holds a space.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/tools/tmux_screen.h"
#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOutcome;
using testing::RunProgram;
using testing::TempFolder;

const std::string kCompletionFile = TROMBULATO_SOURCE_DIR "/completion/trombulato.bash";

struct CompletionCase {
  std::vector<std::string> words;    // as the shell splits the line; the last is being completed
  std::vector<std::string> offered;  // each of these is offered
  const char* notOffered;            // and this is not ("" for nothing)
};

// The replies, one a line, of the program's completion function for `words`.
ProcessOutcome Complete(const fs::path& folder, const std::vector<std::string>& words) {
  const std::string script = "source '" + kCompletionFile +
                             "'\n"
                             "COMP_WORDS=(\"$@\")\n"
                             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                             "f=$(complete -p \"$1\" | grep -o -- '-F [^ ]*')\n"
                             "${f#-F } && :\n"
                             "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  std::vector<std::string> args = {"-c", script, "bash"};
  args.insert(args.end(), words.begin(), words.end());
  return RunProgram("bash", args, folder, {"HOME=" + folder.string()});
}

TEST(Completion, OptionsValuesNamesAndRequestsForEveryProgram) {
  TempFolder dir;
  fs::create_directories(dir.path / "my songs");
  testing::WriteFile(dir.path / "my songs" / "a b.mod", {});
  testing::WriteFile(dir.path / "my own.mod", {});
  const CompletionCase cases[] = {
      {{"trombulato-render", "--ster"}, {"--stereo"}, "--device"},
      {{"trombulato-render", "--format", "o"}, {"ogg", "opus"}, "wav"},
      {{"trombulato-render", "--resampler", ""}, {"best"}, ""},
      {{"trombulato-render", "x.mod", "--stereo", ""}, {"200"}, ""},
      {{"trombulato-play", "--rules", ""}, {"card", "tracker"}, ""},
      // --option=value comes as three words: the option, "=" and the value.
      {{"trombulato-render", "--format", "=", "fl"}, {"flac"}, ""},
      {{"trombulato-render", "--output", "=", "my\\ s"}, {"my songs"}, ""},
      {{"trombulato-play", "--dev"}, {"--device"}, "--format"},
      {{"trombulato-play", "--device", ""}, {"none"}, ""},
      {{"trombulato-play", "--repeat", ""}, {"-1"}, ""},
      // A name with a space is one reply, however the word so far is quoted.
      {{"trombulato-play", "my"}, {"my songs", "my own.mod"}, "songs"},
      {{"trombulato-play", "my\\ s"}, {"my songs"}, "my own.mod"},
      {{"trombulato-play", "\"my s"}, {"my songs"}, ""},
      {{"trombulato-play", "'my o"}, {"my own.mod"}, ""},
      {{"trombulato-play", "my\\ songs/a\\ "}, {"my songs/a b.mod"}, ""},
      {{"trombulato-play", "~/my\\ o"}, {dir.path.string() + "/my own.mod"}, ""},
      {{"trombulato-play", "--effects", "my"}, {"my songs"}, "my own.mod"},
      {{"trombulato-run", "--qu"}, {"--quiet-fail"}, ""},
      {{"trombulato-render", "--ext"}, {"--extract-samples"}, ""},
      {{"trombulato-render", "--extract-samples", "my"}, {"my songs"}, "my own.mod"},
      {{"trombulato-play", "--mute", ""}, {"1", "8"}, ""},
      {{"trombulato-run", "--so"}, {"--solo"}, ""},
      {{"trombulato-render", "--qu"}, {"--quiet"}, ""},
      {{"trombulato-render", "--no-t"}, {"--no-tags"}, ""},
      {{"trombulato-play", "--verb"}, {"--verbose"}, ""},
      {{"trombulato-ctl", "--q"}, {"--quiet"}, ""},
      {{"trombulato-run", "--ultrasnd", ""}, {"0x220", "0x260"}, "0x200"},
      // After -- the words are the command's own: a command name first.
      {{"trombulato-run", "song.mod", "--", "bas"}, {"bash"}, "--banner"},
      {{"trombulato-ctl", ""}, {"status", "effect", "pause", "resume", "stop", "gain"}, ""},
      {{"trombulato-ctl", "--"}, {"--socket", "--json", "--help"}, ""},
      {{"trombulato-ctl", "--socket", "my\\ s"}, {"my songs"}, ""},
      {{"trombulato-ctl", "--socket", "x", "st"}, {"status", "stop"}, "effect"},
      {{"trombulato-ctl", "status", "--"}, {"--json"}, ""},
      {{"trombulato-ctl", "status", "--json", ""}, {}, "--json"},
      {{"trombulato-ctl", "gain", ""}, {"-6", "0"}, ""},
  };
  for (const CompletionCase& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    const ProcessOutcome run = Complete(dir.path, c.words);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string offered = "\n" + run.out;
    for (const std::string& o : c.offered) {
      EXPECT_NE(offered.find("\n" + o + "\n"), std::string::npos) << o << " in:\n" << run.out;
    }
    if (*c.notOffered != '\0') {
      EXPECT_EQ(offered.find(std::string("\n") + c.notOffered + "\n"), std::string::npos)
          << run.out;
    }
  }
}

// What a person sees: a Tab in an interactive bash turns "my\ s" into the folder's whole name,
// quoted for the shell, and a second Tab goes into it.
TEST(Completion, ATabCompletesANameWithASpaceOnTheLine) {
  TempFolder dir;
  fs::create_directories(dir.path / "my songs");
  testing::WriteFile(dir.path / "my songs" / "a b.mod", {});
  {
    std::ofstream rc(dir.path / "rc");
    rc << "PS1='$ '\nsource '" << kCompletionFile << "'\n";
  }
  testing::TmuxScreen screen(dir.path, 100, 10, {"bash", "--noprofile", "--rcfile", "rc", "-i"},
                             {"HOME=" + dir.path.string(), "TERM=xterm"});
  ASSERT_TRUE(screen.started());
  std::vector<std::string> lines;
  ASSERT_TRUE(screen.WaitFor(std::regex(R"((^|\n)\$\n)"), &lines))
      << testing::TmuxScreen::Joined(lines);
  screen.Keys({"trombulato-play my\\ s", "Tab"});
  EXPECT_TRUE(screen.WaitFor(std::regex(R"((^|\n)\$ trombulato-play my\\ songs/\n)"), &lines))
      << testing::TmuxScreen::Joined(lines);
  screen.Keys({"Tab"});
  EXPECT_TRUE(
      screen.WaitFor(std::regex(R"((^|\n)\$ trombulato-play my\\ songs/a\\ b\.mod\n)"), &lines))
      << testing::TmuxScreen::Joined(lines);
}

}  // namespace
}  // namespace trombulato
