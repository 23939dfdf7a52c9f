// -q and -v, alike in every tool: -q leaves the errors alone on standard error and the lines that
// follow the work out, -v adds what is done; the two together are a usage error. Also here: the
// runner says, as the player does, when no sound device opens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fetched_modules.h"
#include "tests/tools/run_fixture.h"
#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string kMakeDemoProgram = TROMBULATO_BINARY_DIR "/tools/make-demo/trombulato-make-demo";

struct VerbosityCase {
  const char* name;
  const std::string* program;
  std::vector<std::string> args;
  std::vector<std::string> env;
  int status;
  const char* out;     // a part of standard output; "" for none at all
  const char* err;     // a part of standard error; "" for none at all
  const char* absent;  // in neither ("" for nothing)
};

void PrintTo(const VerbosityCase& c, std::ostream* os) {
  *os << c.name;
}

class Verbosity : public ::testing::TestWithParam<VerbosityCase> {};

TEST_P(Verbosity, SaysWhatItsLevelAsks) {
  const VerbosityCase& c = GetParam();
  RunFolder f;
  fs::copy_file(f.module, f.dir.path / "other.mod");
  WriteFile(f.dir.path / "bad.mod", std::vector<uint8_t>(700, 'x'));
  // A module's header without the rest: recognised, and then it does not load.
  std::vector<uint8_t> cut = ReadWholeFile(f.module);
  cut.resize(1100);
  WriteFile(f.dir.path / "cut.mod", cut);
  const ProcessOutcome run = RunProgram(*c.program, c.args, f.dir.path, f.Environment(c.env));
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  if (*c.out == '\0') {
    EXPECT_EQ(run.out, "");
  } else {
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
  }
  if (*c.err == '\0') {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  if (*c.absent != '\0') {
    EXPECT_EQ((run.out + run.err).find(c.absent), std::string::npos);
  }
}

const std::vector<std::string> kNoDevice = {"SDL_AUDIODRIVER=no-such-driver"};

INSTANTIATE_TEST_SUITE_P(
    Tools, Verbosity,
    ::testing::Values(
        // The renderer: the lines of a batch, an error among them, the details of one render.
        VerbosityCase{"RenderBatch",
                      &kRenderProgram,
                      {"song.mod", "other.mod", "-o", "out/"},
                      {},
                      0,
                      "",
                      "2 modules: 2 rendered, 0 failed",
                      ""},
        VerbosityCase{"RenderBatchQuiet",
                      &kRenderProgram,
                      {"-q", "song.mod", "bad.mod", "-o", "out/"},
                      {},
                      1,
                      "",
                      "trombulato-render: cannot load bad.mod",
                      "[1/2]"},
        VerbosityCase{"RenderVerbose",
                      &kRenderProgram,
                      {"-v", "song.mod", "-o", "x.wav"},
                      {},
                      0,
                      "",
                      "song.mod: M.K., 4 channels, to x.wav as wav at 48000 Hz",
                      ""},
        VerbosityCase{"RenderQuietNotice",
                      &kRenderProgram,
                      {"--quiet", "song.mod", "-o", "x.wav", "--mute", "7"},
                      {},
                      0,
                      "",
                      "",
                      "past the module's"},
        VerbosityCase{"RenderBoth",
                      &kRenderProgram,
                      {"-q", "-v", "song.mod", "-o", "x.wav"},
                      {},
                      2,
                      "",
                      "--quiet excludes --verbose",
                      ""},
        // The player without a terminal: its line for each module, and the sound line.
        VerbosityCase{"Play",
                      &kPlayProgram,
                      {"song.mod"},
                      {},
                      0,
                      "playing 1/1 song.mod",
                      "nothing is heard",
                      ""},
        VerbosityCase{"PlayQuiet",
                      &kPlayProgram,
                      {"-q", "song.mod", "bad.mod"},
                      {},
                      0,
                      "",
                      "skipped: cannot load bad.mod",
                      "nothing is heard"},
        VerbosityCase{"PlayVerbose",
                      &kPlayProgram,
                      {"-v", "song.mod"},
                      {},
                      0,
                      "playing 1/1 song.mod",
                      "played 1/1 song.mod",
                      ""},
        VerbosityCase{"PlayBoth",
                      &kPlayProgram,
                      {"-v", "--quiet", "song.mod"},
                      {},
                      2,
                      "",
                      "--quiet excludes --verbose",
                      ""},
        // The runner: nothing by default, the missing sound device said, the steps with -v.
        VerbosityCase{"Run", &kRunProgram, {"song.mod", "--", "true"}, {}, 0, "", "", ""},
        VerbosityCase{"RunNoDevice",
                      &kRunProgram,
                      {"song.mod", "--", "true"},
                      kNoDevice,
                      0,
                      "",
                      "trombulato-run: no sound device (SDL: ",
                      ""},
        // No music to go on silently: a module that does not load is said alone, and with
        // --quiet-fail nothing is said.
        VerbosityCase{"RunNoDeviceModuleNotLoaded",
                      &kRunProgram,
                      {"cut.mod", "--", "true"},
                      kNoDevice,
                      1,
                      "",
                      "trombulato-run: cannot load cut.mod: not a complete module",
                      "no sound device"},
        VerbosityCase{"RunNoDeviceModuleNotLoadedQuietFail",
                      &kRunProgram,
                      {"--quiet-fail", "cut.mod", "--", "true"},
                      kNoDevice,
                      0,
                      "",
                      "",
                      ""},
        VerbosityCase{"RunNoDeviceQuiet",
                      &kRunProgram,
                      {"-q", "song.mod", "--", "true"},
                      kNoDevice,
                      0,
                      "",
                      "",
                      ""},
        VerbosityCase{"RunNoDeviceAsked",
                      &kRunProgram,
                      {"--device", "none", "song.mod", "--", "true"},
                      kNoDevice,
                      0,
                      "",
                      "",
                      ""},
        VerbosityCase{"RunVerbose",
                      &kRunProgram,
                      {"-v", "song.mod", "--", "sh", "-c", "exit 3"},
                      {},
                      3,
                      "",
                      "command ended with status 3",
                      ""},
        VerbosityCase{"RunBoth",
                      &kRunProgram,
                      {"-q", "-v", "song.mod", "--", "true"},
                      {},
                      2,
                      "",
                      "--quiet excludes --verbose",
                      ""},
        // trombulato-ctl under a run: no reply printed with -q but an error one, the request said
        // with -v.
        VerbosityCase{"CtlQuiet",
                      &kRunProgram,
                      {"song.mod", "--", "trombulato-ctl", "-q", "pause"},
                      {},
                      0,
                      "",
                      "",
                      "paused"},
        VerbosityCase{"CtlQuietError",
                      &kRunProgram,
                      {"song.mod", "--", "trombulato-ctl", "-q", "effect", "3"},
                      {},
                      1,
                      "error no sound effects",
                      "",
                      ""},
        VerbosityCase{"CtlVerbose",
                      &kRunProgram,
                      {"song.mod", "--", "trombulato-ctl", "-v", "pause"},
                      {},
                      0,
                      "paused",
                      "trombulato-ctl: asking ",
                      ""},
        VerbosityCase{"CtlBoth",
                      &kCtlProgram,
                      {"-q", "-v", "status"},
                      {},
                      2,
                      "",
                      "--quiet excludes --verbose",
                      ""},
        // The demo's writer.
        VerbosityCase{
            "MakeDemo", &kMakeDemoProgram, {"demo"}, {}, 0, "Wrote demo/data001.dat", "", ""},
        VerbosityCase{"MakeDemoQuiet", &kMakeDemoProgram, {"-q", "demo"}, {}, 0, "", "", ""},
        VerbosityCase{"MakeDemoVerbose",
                      &kMakeDemoProgram,
                      {"--verbose", "demo"},
                      {},
                      0,
                      "Wrote",
                      "wrote demo/data002.dat (",
                      ""},
        VerbosityCase{"MakeDemoBoth",
                      &kMakeDemoProgram,
                      {"-v", "-q", "demo"},
                      {},
                      2,
                      "",
                      "--quiet excludes --verbose",
                      ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trombulato
