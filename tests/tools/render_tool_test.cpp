// trombulato-render as a tool on built modules, its command run in process: --info in text and
// JSON, the start, seek and repeat against the tick log of a plain render, every output format
// read back, several modules into a folder, and the rules for clean files (nothing after a failed
// load, no output over the input, nothing after a failed write); and as a process, a valid header
// after a signal and no sound on a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/tools/in_process.h"
#include "tests/tools/tool_process.h"
#include "tools/render/render_command.h"

namespace trombulato {
namespace {

using testing::kRenderProgram;
using testing::ProcessOutcome;
using testing::ReadLines;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr uint16_t kPeriods[] = {428, 214, 320, 160};

// Three patterns whose rows 0 and 16 start a note on every channel: from those rows on, the
// channels' state is the same however the song got there. 64 rows of 120 ms each.
std::vector<uint8_t> ThreePatterns() {
  ModuleBuilder b("M.K.");
  b.Title("three patterns");
  b.Sample(1, testing::SquareWave(), 64, 0, 32);
  b.Record(2, {"second \x1b[1m", 0, 0, 20, 0, 0});
  b.Orders({0, 1, 2});
  for (int p = 0; p < 3; ++p) {
    for (int row : {0, 16}) {
      for (int c = 0; c < 4; ++c) b.SetCell(p, row, c, 1, kPeriods[(c + p + row) % 4]);
    }
  }
  return b.Build();
}

using Sound = testing::SoundFile;
constexpr auto ReadSound = testing::ReadSoundFile;

// "ms=<n> rest" split into the number and the rest.
std::pair<long, std::string> SplitTick(const std::string& line) {
  const size_t space = line.find(' ');
  return {std::stol(line.substr(3, space - 3)), line.substr(space)};
}

// `part` is `whole` from line `from` on, every ms= moved by the same amount.
void ExpectShifted(const std::vector<std::string>& whole, size_t from,
                   const std::vector<std::string>& part, size_t count) {
  ASSERT_GE(whole.size(), from + count);
  ASSERT_GE(part.size(), count);
  const long shift = SplitTick(whole[from]).first - SplitTick(part[0]).first;
  for (size_t i = 0; i < count; ++i) {
    const auto [wholeMs, wholeRest] = SplitTick(whole[from + i]);
    const auto [partMs, partRest] = SplitTick(part[i]);
    ASSERT_EQ(wholeMs - partMs, shift) << i;
    ASSERT_EQ(wholeRest, partRest) << i;
  }
}

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir.path / "song.mod", ThreePatterns()); }
  ProcessOutcome Run(std::vector<std::string> args) {
    return testing::RunInProcess(render::RenderCommand, "trombulato-render", args, dir.path);
  }
  TempFolder dir;
};

constexpr int kRows = 3 * 64;  // a pass; six ticks a row

TEST_F(RenderTool, InfoTellsNamesLoopsAndTheDurationOfTheDefaultRender) {
  const ProcessOutcome text = Run({"--info", "song.mod"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("  title     three patterns\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\"M.K.\", 31 samples"), std::string::npos);
  EXPECT_NE(text.out.find("  length    3 order positions, restart at 0\n"), std::string::npos);
  EXPECT_NE(text.out.find("  patterns  3\n"), std::string::npos);
  // The escape in sample 2's name is shown, not sent.
  EXPECT_NE(text.out.find("second \\x1b[1m"), std::string::npos);
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  EXPECT_NE(text.out.find("\n   1                      64           0           64      64        +0\n"),
            std::string::npos)
      << text.out;

  const ProcessOutcome json = Run({"--info", "--json", "song.mod", "song.mod"});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::vector<std::string> lines = ReadLines(dir.path / "process-stdout");
  ASSERT_EQ(lines.size(), 2u);  // one object per module
  const nlohmann::json j = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(j["title"], "three patterns");
  EXPECT_EQ(j["format"], "M.K.");
  EXPECT_EQ(j["channels"], 4);
  EXPECT_EQ(j["song_length"], 3);
  EXPECT_EQ(j["restart_position"], 0);
  EXPECT_EQ(j["patterns"], 3);
  EXPECT_EQ(j["samples"].size(), 31u);
  EXPECT_EQ(j["samples"][0]["loop_length"], 64);
  EXPECT_EQ(j["samples"][1]["name"], "second \x1b[1m");
  EXPECT_EQ(j["samples"][1]["volume"], 20);
  ASSERT_TRUE(j["loops"].get<bool>());

  ASSERT_EQ(Run({"song.mod", "-o", "plain.wav"}).status, 0);
  const Sound plain = ReadSound(dir.path / "plain.wav");
  EXPECT_NEAR(j["duration_seconds"].get<double>(), double(plain.frames) / plain.rate, 0.001);
  // The timer runs 0.015 % fast: 1000.15 interrupts a second.
  EXPECT_NEAR(double(plain.frames) / plain.rate, 0.021 + 0.120 * kRows, 0.004);
}

// What the header's bytes mean: one position said so, a restart byte the player does not honour
// or one past the song explained, names that are no UTF-8 also read as Latin-1, the units of the
// sample table; and in JSON an object for every module, also for one that does not load.
TEST_F(RenderTool, InfoSaysWhatTheHeaderMeans) {
  WriteFile(dir.path / "one.mod", ModuleBuilder("M.K.")
                                      .Title("caf\xe9")
                                      .Orders({0})
                                      .Restart(127)
                                      .Sample(1, testing::SquareWave())
                                      .Record(2, {"na\xefve", 8, 0, 40, 0, 0})
                                      .Build());
  WriteFile(dir.path / "past.mod", ModuleBuilder("M.K.").Orders({0, 1}).Restart(5).Build());
  const ProcessOutcome text = Run({"--info", "one.mod", "past.mod"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("  title     caf\\xe9 (Latin-1: caf\xc3\xa9)\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  length    1 order position, then again from 0 (restart byte 127, "
                          "which the player honours only below 120)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  length    2 order positions, restart at 5 (past the last position: "
                          "pattern 0, there in the order table, repeats for ever)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  samples (lengths and loops in bytes)\n   #  name"), std::string::npos);
  EXPECT_NE(text.out.find("   2  na\\xefve (Latin-1: na\xc3\xafve)      16  "), std::string::npos)
      << text.out;

  const ProcessOutcome json = Run({"--info", "--json", "one.mod", "none.mod", "song.mod"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.err.find("cannot open none.mod: no such file"), std::string::npos);
  const std::vector<std::string> lines = ReadLines(dir.path / "process-stdout");
  ASSERT_EQ(lines.size(), 3u) << json.out;
  const nlohmann::json one = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(one["title"], "caf\xef\xbf\xbd");  // U+FFFD for the byte that is no UTF-8
  EXPECT_EQ(one["title_bytes"], nlohmann::json({99, 97, 102, 0xe9}));
  EXPECT_EQ(one["title_latin1"], "caf\xc3\xa9");
  EXPECT_EQ(one["samples"][1]["name_latin1"], "na\xc3\xafve");
  EXPECT_FALSE(one["samples"][0].contains("name_bytes"));  // plain ASCII needs none
  EXPECT_EQ(
      nlohmann::json::parse(lines[1]),
      nlohmann::json({{"file", "none.mod"}, {"error", "cannot open none.mod: no such file"}}));
  EXPECT_EQ(nlohmann::json::parse(lines[2])["title"], "three patterns");
}

TEST_F(RenderTool, StartSeekAndRepeatFollowThePlainTickLog) {
  ASSERT_EQ(Run({"song.mod", "-o", "plain.wav", "--rate", "native", "--ticks", "plain.txt"}).status,
            0);
  const std::vector<std::string> plain = ReadLines(dir.path / "plain.txt");
  ASSERT_EQ(plain.size(), size_t(kRows) * 6 + 1);

  // From order 1, row 16: the plain log from that row on, shifted to start at the first tick.
  ProcessOutcome run = Run({"song.mod", "-o", "start.wav", "--start", "1:16", "--ticks", "s.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> start = ReadLines(dir.path / "s.txt");
  EXPECT_EQ(SplitTick(start[0]).first, 21);
  ExpectShifted(plain, (64 + 16) * 6, start, (64 - 16 + 64) * 6);

  // Seven seconds unheard: the sound is the plain render's tail bit for bit, the log its tail.
  run = Run({"song.mod", "-o", "seek.wav", "--rate", "native", "--seek", "7", "--ticks", "k.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Sound whole = ReadSound(dir.path / "plain.wav");
  const Sound tail = ReadSound(dir.path / "seek.wav");
  ASSERT_GT(tail.frames, 0);
  EXPECT_EQ(whole.frames - tail.frames, static_cast<int64_t>(std::ceil(7.0 * whole.rate)));
  EXPECT_TRUE(std::equal(tail.samples.begin(), tail.samples.end(),
                         whole.samples.end() - static_cast<long>(tail.samples.size())));
  const std::vector<std::string> seek = ReadLines(dir.path / "k.txt");
  EXPECT_NEAR(double(plain.size() - seek.size()), 7 * 50.0, 1.0);
  EXPECT_TRUE(std::equal(seek.begin(), seek.end(), plain.end() - static_cast<long>(seek.size())));

  // One more pass: the first pass's ticks again, and twice the sound less the first 21 ms.
  run = Run({"song.mod", "-o", "twice.wav", "--rate", "native", "--repeat", "1", "--ticks",
             "r.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> twice = ReadLines(dir.path / "r.txt");
  ASSERT_EQ(twice.size(), size_t(kRows) * 12 + 1);
  ExpectShifted(twice, kRows * 6, plain, plain.size());
  const Sound repeated = ReadSound(dir.path / "twice.wav");
  EXPECT_NEAR(double(repeated.frames) / repeated.rate,
              2 * double(whole.frames) / whole.rate - 0.021, 0.003);
}

struct FormatCase {
  const char* output;
  std::vector<std::string> extra;
  int rate;
  double tolerance;  // seconds: lossy encoders pad to whole blocks
};

class RenderFormats : public RenderTool, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RenderFormats, EachFormatReadsBackWithItsLengthAndRate) {
  const FormatCase& c = GetParam();
  std::vector<std::string> args = {"song.mod", "-o", c.output, "--seconds", "2"};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const ProcessOutcome run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path file = dir.path / c.output;
  if (fs::path(c.output).extension() == ".raw") {
    EXPECT_EQ(fs::file_size(file), 2u * 48000 * 4);
    return;
  }
  const Sound sound = ReadSound(file);
  EXPECT_EQ(sound.rate, c.rate);
  EXPECT_NEAR(double(sound.frames) / sound.rate, 2.0, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderFormats,
    ::testing::Values(FormatCase{"a.wav", {}, 48000, 0.0001},
                      FormatCase{"a.flac", {"--rate", "native"}, 30870, 0.0001},
                      FormatCase{"a.ogg", {}, 48000, 0.01},
                      FormatCase{"a.opus", {"--rate", "24000"}, 24000, 0.05},
                      FormatCase{"a.mp3", {"--rate", "44100"}, 44100, 0.1},
                      FormatCase{"a.AIFF", {}, 48000, 0.0001},
                      FormatCase{"a.raw", {}, 48000, 0},
                      FormatCase{"named.snd", {"--format", "flac"}, 48000, 0.0001},
                      FormatCase{"best.wav", {"--resampler", "best", "--gain", "3"}, 48000,
                                 0.001}));

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RenderRefusals : public RenderTool, public ::testing::WithParamInterface<RefusalCase> {};

// What is refused is refused before anything is written: no file is left in the folder.
TEST_P(RenderRefusals, SayWhyAndLeaveNoFile) {
  const RefusalCase& c = GetParam();
  WriteFile(dir.path / "song.xm", std::vector<uint8_t>{'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ',
                                                       'M', 'o', 'd', 'u', 'l', 'e', ':', ' ', 0});
  std::vector<uint8_t> junk = ModuleBuilder::FifteenSample().Orders({0}).Build();
  junk[470] = 0;  // a song length of 0
  WriteFile(dir.path / "junk.bin", junk);
  WriteFile(dir.path / "cut.mod", ModuleBuilder("M.K.").Orders({0}).TruncateTo(1200).Build());
  fs::create_directory(dir.path / "folder.mod");
  ASSERT_EQ(mkfifo((dir.path / "pipe.mod").c_str(), 0600), 0);
  const auto before = fs::directory_iterator(dir.path);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++files;

  const ProcessOutcome run = Run(c.args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  size_t after = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++after;
  EXPECT_EQ(after, files + 2);  // the process's stdout and stderr files only
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefusals,
    ::testing::Values(
        RefusalCase{"Xm",
                    {"song.xm", "-o", "x.wav"},
                    1,
                    "cannot load song.xm: an XM module; trombulato plays MOD files (M.K., FLT4, "
                    "6CHN, 8CHN, OCTA and the 15-sample layout)"},
        RefusalCase{"Implausible",
                    {"junk.bin", "-o", "x.wav", "--trace", "t.txt", "--ticks", "k.txt"},
                    1,
                    "does not look like a module (its song length is 0, not 1 to 128)"},
        RefusalCase{"FailedLoad",
                    {"cut.mod", "-o", "x.wav", "--trace", "t.txt", "--ticks", "k.txt"},
                    1,
                    "cannot load cut.mod: not a complete module"},
        RefusalCase{
            "Missing", {"none.mod", "-o", "x.wav"}, 1, "cannot open none.mod: no such file"},
        RefusalCase{"Folder", {"folder.mod", "-o", "x.wav"}, 1, "it is a directory"},
        RefusalCase{"Fifo", {"pipe.mod", "-o", "x.wav"}, 1, "it is a FIFO, not a regular file"},
        RefusalCase{"EscapedName",
                    {"\x1b]0;t\x07.mod", "-o", "x.wav"},
                    1,
                    "cannot open \\x1b]0;t\\x07.mod: no such file"},
        RefusalCase{"StartPastTheSong",
                    {"song.mod", "-o", "x.wav", "--start", "3"},
                    1,
                    "--start 3: the song has 3 order positions (0..2)"},
        RefusalCase{"UnknownEnding", {"song.mod", "-o", "x.wma"}, 2, ".wav, .flac, .ogg"},
        RefusalCase{"OpusAtNative",
                    {"song.mod", "-o", "x.opus", "--rate", "native"},
                    2,
                    "Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not 30870"},
        RefusalCase{
            "LongerThanADay", {"song.mod", "-o", "x.wav", "--seconds", "86401"}, 2, "86400"},
        RefusalCase{"BadStart", {"song.mod", "-o", "x.wav", "--start", "1:64"}, 2, "ORDER:ROW"},
        RefusalCase{"BadStereo", {"song.mod", "-o", "x.wav", "--stereo", "250"}, 2, "0 to 200"},
        // --info renders nothing: what shapes a render is refused rather than ignored.
        RefusalCase{"InfoWithStart",
                    {"--info", "song.mod", "--start", "1"},
                    2,
                    "--info renders nothing: leave out --start (the duration it prints is the "
                    "whole song's, from its start)"},
        RefusalCase{
            "InfoWithRepeat", {"--info", "song.mod", "--repeat", "2"}, 2, "leave out --repeat"},
        RefusalCase{"InfoWithSeconds",
                    {"--info", "--json", "song.mod", "--seconds", "2"},
                    2,
                    "leave out --seconds"},
        RefusalCase{"UltrasndNoPort",
                    {"song.mod", "-o", "x.wav", "--ultrasnd", "banana"},
                    2,
                    "--ultrasnd: takes a card port from 0x210 to 0x260 (0x240, 240 or "
                    "240,1,1,7,5), not \"banana\""},
        RefusalCase{"UltrasndWhereNoCardSits",
                    {"song.mod", "-o", "x.wav", "--ultrasnd", "0x280"},
                    2,
                    "not \"0x280\""},
        RefusalCase{"UltrasndVariableFormAfterAHexPort",
                    {"song.mod", "-o", "x.wav", "--ultrasnd", "0x240,1,1,7,5"},
                    2,
                    "--ultrasnd: takes a card port"},
        RefusalCase{"UltrasndEmptyChannel",
                    {"song.mod", "-o", "x.wav", "--ultrasnd", "240,,1"},
                    2,
                    "--ultrasnd: takes a card port"},
        RefusalCase{"OutputIsTheModule",
                    {"song.mod", "-o", "song.mod", "--format", "wav"},
                    1,
                    "it is the module"},
        RefusalCase{"TraceIsTheModule",
                    {"song.mod", "-o", "x.wav", "--trace", "./song.mod"},
                    1,
                    "it is the module"},
        RefusalCase{"TicksAndSoundOneFile",
                    {"song.mod", "-o", "x.wav", "--ticks", "x.wav"},
                    1,
                    "would both go to x.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

// The module is refused as an output also through a link, and stays as it was.
TEST_F(RenderTool, AnOutputThatIsTheModuleByALinkLeavesItWhole) {
  fs::create_symlink("song.mod", dir.path / "link.wav");
  fs::create_hard_link(dir.path / "song.mod", dir.path / "hard.txt");
  const std::string before = ReadText(dir.path / "song.mod");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"song.mod", "-o", "link.wav"},
        std::vector<std::string>{"song.mod", "-o", "x.wav", "--ticks", "hard.txt"}}) {
    const ProcessOutcome run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("it is the module song.mod"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadText(dir.path / "song.mod"), before);
  EXPECT_FALSE(fs::exists(dir.path / "x.wav"));
}

TEST_F(RenderTool, SeveralModulesGoIntoAFolderAndABadOneIsCounted) {
  WriteFile(dir.path / "bad.mod", std::vector<uint8_t>{'I', 'M', 'P', 'M', 0, 0});
  fs::copy_file(dir.path / "song.mod", dir.path / "other.mod");
  const ProcessOutcome run =
      Run({"song.mod", "bad.mod", "other.mod", "-o", "out/", "--format", "flac", "--seconds", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadSound(dir.path / "out" / "song.flac").frames, 48000);
  EXPECT_EQ(ReadSound(dir.path / "out" / "other.flac").frames, 48000);
  EXPECT_FALSE(fs::exists(dir.path / "out" / "bad.flac"));
  EXPECT_NE(run.err.find("[1/3] song.mod -> out/song.flac (0:01.0)\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("cannot load bad.mod: an IT module"), std::string::npos);
  EXPECT_NE(run.err.find("[2/3] bad.mod failed\n"), std::string::npos);
  EXPECT_NE(run.err.find("[3/3] other.mod -> out/other.flac"), std::string::npos);
  EXPECT_TRUE(run.err.ends_with("3 modules: 2 rendered, 1 failed\n")) << run.err;
}

// The environment's value is the player's, taken as the launcher takes it: one where no card can
// be jumpered is said and rendered (silent). --ultrasnd refuses such a value outright.
TEST_F(RenderTool, ACardPortWhereNoCardIsSaysSo) {
  const ProcessOutcome run =
      testing::RunInProcess(render::RenderCommand, "trombulato-render",
                            {"song.mod", "-o", "x.wav", "--seconds", "1"}, dir.path,
                            {"ULTRASND=200,1,1,7,5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("0x200, where none can be jumpered"), std::string::npos) << run.err;
  EXPECT_EQ(Run({"song.mod", "-o", "x.wav", "--seconds", "1", "--ultrasnd", "240,1,1,7,5"}).err,
            "");
}

// A long render stopped by a signal: the exit code of the signal, a message, and a file whose
// header holds exactly the frames it has: a plain WAV, and one begun as RF64 for a length that
// could pass 4 GB (its header is longer).
TEST_F(RenderTool, ASignalClosesTheFileWithAValidHeader) {
  for (const auto& [signal, seconds, header] :
       {std::tuple{SIGINT, "3000", 44u}, std::tuple{SIGTERM, "86400", 112u}}) {
    SCOPED_TRACE(signal);
    const fs::path out = dir.path / "long.wav";
    const fs::path err = dir.path / "long.err";
    fs::remove(out);
    const pid_t pid = testing::StartProgram(
        kRenderProgram, {"song.mod", "-o", "long.wav", "--seconds", seconds}, dir.path,
        "/dev/null", err);
    ASSERT_NE(pid, 0);
    // Some megabytes rendered, then the signal.
    for (int i = 0; i < 2000; ++i) {
      std::error_code e;
      if (fs::exists(out, e) && fs::file_size(out, e) > (4u << 20)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_NE(ReadText(err).find(signal == SIGINT ? "stopped by SIGINT: long.wav holds the"
                                                  : "stopped by SIGTERM"),
              std::string::npos)
        << ReadText(err);
    const Sound sound = ReadSound(out);
    EXPECT_GT(sound.frames, 48000 * 10);
    EXPECT_EQ(fs::file_size(out), header + 4u * static_cast<uint64_t>(sound.frames));
  }
}

// Standard output on a terminal gets no binary sound.
TEST_F(RenderTool, RawSoundGoesToNoTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const fs::path err = dir.path / "tty.err";
  const pid_t pid =
      testing::StartProgram(kRenderProgram, {"song.mod", "-o", "-"}, dir.path, terminal, err);
  ASSERT_NE(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadText(err).find("standard output is a terminal"), std::string::npos);
}

// A small file system that fills: the system's reason, and no partial file left, for the sound
// in each way it is written and for the tick log.
TEST_F(RenderTool, AFullDiskGivesTheSystemsReasonAndLeavesNoFile) {
  const fs::path small = dir.path / "small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno)
                 << "); run as root to test a full disk";
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"song.mod", "-o", "small/x.wav", "--seconds", "10"},
        std::vector<std::string>{"song.mod", "-o", "small/x.flac", "--seconds", "30"},
        std::vector<std::string>{"song.mod", "-o", "x.wav", "--seconds", "60", "--ticks",
                                 "small/t.txt"}}) {
    SCOPED_TRACE(args[2]);
    const ProcessOutcome run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(small));
    EXPECT_FALSE(fs::exists(dir.path / "x.wav"));
  }
  umount(small.c_str());
}

}  // namespace
}  // namespace trombulato
