// trombulato-render on modules built in the test, its command run in process: the sound file's
// length, rate and where it sounds, the tick log and port trace line by line, the end where a song
// loops; and as a process, the messages and exit codes of what goes wrong.

// GCC 12 under the sanitizers reports std::function members inside <regex> itself as maybe
// uninitialized; nothing of this file is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fetched_modules.h"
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
using testing::ReadTickLog;
using testing::RunProgram;
using testing::SquareWave;
using testing::TempFolder;
using testing::WriteFile;
namespace fs = std::filesystem;

// The command in this process, as the program would run it in `dir`.
ProcessOutcome RunRender(const std::vector<std::string>& args, const fs::path& dir,
                         const std::vector<std::string>& env = {}) {
  return testing::RunInProcess(render::RenderCommand, "trombulato-render", args, dir, env);
}

constexpr uint16_t kPeriodC2 = 428;
constexpr uint8_t kSetVolume = 0xC;
constexpr uint8_t kPositionJump = 0xB;
constexpr uint8_t kPatternBreak = 0xD;

ModuleBuilder Song(std::string_view signature = "M.K.") {
  ModuleBuilder b(signature);
  b.Sample(1, SquareWave(), 64, 0, 32);
  return b;
}

// One note from row 0 on channel 0, silenced at row 8: rows last 120 ms at speed 6, so the note
// sounds from 26 ms to about 0.99 s.
std::vector<uint8_t> NoteThenSilence() {
  ModuleBuilder b = Song();
  b.Orders({0});
  b.SetCell(0, 0, 0, 1, kPeriodC2);
  b.SetCell(0, 8, 0, 0, 0, kSetVolume, 0);
  return b.Build();
}

struct Sound {
  int rate = 0;
  int channels = 0;
  std::vector<short> samples;  // interleaved
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  // Root mean square over [from, to) seconds, both channels.
  double Rms(double from, double to) const {
    const size_t a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
    double sum = 0;
    for (size_t f = a; f < b && f < frames(); ++f) {
      for (int c = 0; c < channels; ++c) {
        const double v = samples[f * channels + c];
        sum += v * v;
      }
    }
    return b > a ? std::sqrt(sum / double((b - a) * channels)) : 0;
  }
};

Sound ReadSound(const fs::path& path) {
  const testing::SoundFile file = testing::ReadSoundFile(path);
  Sound s;
  s.rate = file.rate;
  s.channels = file.channels;
  s.samples = file.samples;
  return s;
}

// Raw 16-bit stereo little-endian bytes as a sound at a known rate.
Sound RawSound(const std::string& bytes, int rate) {
  Sound s;
  s.rate = rate;
  s.channels = 2;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    s.samples.push_back(static_cast<short>(static_cast<uint8_t>(bytes[i]) |
                                           (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return s;
}

struct LengthCase {
  const char* output;
  const char* rate;  // nullptr: the default
  int expectRate;
};

class RenderLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(RenderLength, GivesTheSecondsAskedForAtTheRateAndSoundsWhereTheNotePlays) {
  const LengthCase& c = GetParam();
  TempFolder dir;
  WriteFile(dir.path / "song.mod", NoteThenSilence());
  std::vector<std::string> args = {"song.mod", "-o", c.output, "--seconds", "2"};
  if (c.rate != nullptr) args.insert(args.end(), {"--rate", c.rate});
  const ProcessOutcome run = RunRender(args, dir.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no progress bar when standard error is not a terminal

  const bool raw = std::string(c.output) == "-";
  const Sound sound = raw ? RawSound(run.out, c.expectRate) : ReadSound(dir.path / c.output);
  EXPECT_EQ(sound.rate, c.expectRate);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_NEAR(double(sound.frames()), 2.0 * c.expectRate, 2.0);
  if (!raw) {
    EXPECT_EQ(run.out, "");
  }

  // Silent before the first tick's voice stage, loud while the note plays, silent after row 8.
  EXPECT_LT(sound.Rms(0.0, 0.020), 50.0);
  EXPECT_GT(sound.Rms(0.1, 0.9), 2000.0);
  EXPECT_LT(sound.Rms(1.1, 2.0), 50.0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderLength,
                         ::testing::Values(LengthCase{"out.wav", nullptr, 48000},
                                           LengthCase{"out.flac", "native", 30870},
                                           LengthCase{"out.wav", "22050", 22050},
                                           LengthCase{"-", nullptr, 48000}));

// The tick log of a six-channel song: every line in the exact format, one line per tick at 50
// ticks a second, the first one as the first row leaves the channel records.
TEST(RenderLogs, TickLinesFollowTheFormatForEveryChannel) {
  TempFolder dir;
  ModuleBuilder b = Song("6CHN");
  b.Orders({0});
  b.SetCell(0, 0, 0, 1, kPeriodC2);
  b.SetCell(0, 0, 5, 1, 214);
  WriteFile(dir.path / "six.mod", b.Build());
  const ProcessOutcome run =
      RunRender({"six.mod", "-o", "out.wav", "--seconds", "1", "--ticks", "ticks.txt"}, dir.path);
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::string> lines = ReadTickLog(dir.path / "ticks.txt");
  ASSERT_EQ(lines.size(), 49u);  // 1000.15 interrupts: ticks at 21, 41, ..., 981
  const std::regex format(
      R"(ms=(\d+) pos=(\d+) row=(\d+) speed=(\d+)((?: c\d+=\d+,\d+,\d+,\d+,\d+)*))");
  const std::regex channel(R"( c(\d+)=(\d+),(\d+),(\d+),(\d+),(\d+))");
  uint32_t lastMs = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, format)) << lines[i];
    const uint32_t ms = std::stoul(m[1]);
    EXPECT_EQ(ms, 21 + 20 * i) << lines[i];
    EXPECT_GT(ms, lastMs);
    lastMs = ms;
    // The channel fields: c0..c5 in order, nothing else.
    const std::string fields = m[5];
    int next = 0;
    for (auto it = std::sregex_iterator(fields.begin(), fields.end(), channel);
         it != std::sregex_iterator(); ++it) {
      EXPECT_EQ(std::stoi((*it)[1]), next++) << lines[i];
    }
    EXPECT_EQ(next, 6) << lines[i];
  }
  // After the first row: the pattern fetched (order position 1), row 1 next, both notes started
  // (trigger 2) with the sample's volume.
  const std::string first = lines[0];
  EXPECT_TRUE(first.starts_with("ms=21 pos=1 row=1 speed=6 c0=428,63,1,")) << first;
  EXPECT_TRUE(first.find(" c5=214,63,1,") != std::string::npos) << first;
  EXPECT_TRUE(first.ends_with(",2")) << first;
  EXPECT_TRUE(first.find(" c1=0,0,0,0,0 ") != std::string::npos) << first;
  // The voice stage has taken the triggers by the second tick; the sixth tick reads row 1.
  EXPECT_TRUE(lines[1].find(" c0=428,63,1,") != std::string::npos);
  EXPECT_TRUE(lines[1].find(",0 c1=") != std::string::npos) << lines[1];
  EXPECT_TRUE(lines[6].starts_with("ms=141 pos=1 row=2 ")) << lines[6];
}

struct TickHeaderCase {
  const char* name;
  std::vector<std::string> args;
  const char* header;     // the start of the log's comment line; nullptr: none
  const char* firstTick;  // the start of its first tick line
};

class RenderTickHeader : public ::testing::TestWithParam<TickHeaderCase> {};

// A tick log that begins at the song's beginning is the plain list of its ticks, as it has always
// been; one that begins later (a start, a seek past a tick) first says where, as --start takes
// it. Either way the tick lines are the plain log's, from where it begins.
TEST_P(RenderTickHeader, CommentOnlyWhereTheLogBeginsLater) {
  const TickHeaderCase& c = GetParam();
  TempFolder dir;
  ModuleBuilder b = Song();
  b.Orders({0, 1});
  b.SetCell(0, 0, 0, 1, kPeriodC2);
  WriteFile(dir.path / "song.mod", b.Build());
  ASSERT_EQ(RunRender({"song.mod", "-o", "-", "--ticks", "plain.txt"}, dir.path).status, 0);
  const std::vector<std::string> plain = ReadLines(dir.path / "plain.txt");
  std::vector<std::string> args = {"song.mod", "-o", "-", "--ticks", "t.txt"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProcessOutcome run = RunRender(args, dir.path);
  ASSERT_EQ(run.status, 0) << run.err;

  std::string header;
  const std::vector<std::string> lines = ReadTickLog(dir.path / "t.txt", &header);
  if (c.header == nullptr) {
    EXPECT_EQ(header, "");
    EXPECT_EQ(lines, plain);
  } else {
    EXPECT_TRUE(header.starts_with(c.header)) << header;
    EXPECT_NE(header.find(" pos=<order position read next> row=<row read next> "),
              std::string::npos)
        << header;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with(c.firstTick)) << lines[0];
  ASSERT_LE(lines.size(), plain.size());
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), plain.end() - long(lines.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RenderTickHeader,
    ::testing::Values(
        TickHeaderCase{"Plain", {}, nullptr, "ms=21 pos=1 row=1 "},
        TickHeaderCase{"StartAtTheBeginning", {"--start", "0:0"}, nullptr, "ms=21 pos=1 row=1 "},
        TickHeaderCase{"SeekWithinTheFirstTick", {"--seek", "0.01"}, nullptr, "ms=21 pos=1 row=1 "},
        TickHeaderCase{"Start",
                       {"--start", "1:4"},
                       "# song.mod from order=1 line=4 (",
                       "ms=8181 pos=2 row=5 "},
        TickHeaderCase{
            "Seek", {"--seek", "1"}, "# song.mod from order=0 line=8 (", "ms=1001 pos=1 row=9 "},
        TickHeaderCase{"SeekInARow",
                       {"--seek", "0.05"},
                       "# song.mod from order=0 line=0 (",
                       "ms=61 pos=1 row=1 "}),
    [](const auto& info) { return std::string(info.param.name); });

struct TraceCase {
  const char* ultrasnd;  // nullptr: not given
  uint16_t basePort;
};

class RenderTrace : public ::testing::TestWithParam<TraceCase> {};

// Every port line in the exact format; the card's accesses at the base port the variable names,
// with the card installed there too (the sound comes out).
TEST_P(RenderTrace, LinesFollowTheFormatAtTheCardsPort) {
  const TraceCase& c = GetParam();
  TempFolder dir;
  WriteFile(dir.path / "song.mod", NoteThenSilence());
  std::vector<std::string> args = {"song.mod", "-o",      "out.wav",  "--seconds",
                                   "0.5",      "--trace", "trace.txt"};
  if (c.ultrasnd != nullptr) args.insert(args.end(), {"--ultrasnd", c.ultrasnd});
  const ProcessOutcome run = RunRender(args, dir.path, {"ULTRASND=260,1,1,7,5"});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::string> lines = ReadLines(dir.path / "trace.txt");
  ASSERT_GT(lines.size(), 1000u);
  const std::regex format(R"((\d+) ([rw])(8|16) 0x([0-9a-f]{3}) 0x([0-9a-f]+))");
  uint32_t lastMs = 0;
  size_t cardAccesses = 0, timerWrites = 0, otherCardAccesses = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, format)) << line;
    const uint32_t ms = std::stoul(m[1]);
    EXPECT_GE(ms, lastMs) << line;
    lastMs = ms;
    EXPECT_EQ(m[5].length(), m[3] == "8" ? 2 : 4) << line;
    const int port = std::stoi(m[4], nullptr, 16);
    if ((port & 0xFF0) == c.basePort + 0x100 || (port & 0xFF0) == c.basePort) ++cardAccesses;
    if (port >= 0x210 && port <= 0x36F && (port & 0xF0) != (c.basePort & 0xF0) && port != 0x300) {
      ++otherCardAccesses;
    }
    if (line.ends_with(" w8 0x043 0x36")) ++timerWrites;
  }
  EXPECT_GT(cardAccesses, 1000u);
  EXPECT_EQ(otherCardAccesses, 0u);
  EXPECT_EQ(timerWrites, 2u);  // installed at the start, put back at the end
  EXPECT_GE(lastMs, 499u);
  EXPECT_GT(ReadSound(dir.path / "out.wav").Rms(0.1, 0.5), 2000.0);
}

INSTANTIATE_TEST_SUITE_P(Ports, RenderTrace,
                         ::testing::Values(TraceCase{"220,1,1,7,5", 0x220},
                                           TraceCase{"240,5,5,7,7", 0x240},
                                           TraceCase{"0x250", 0x250}, TraceCase{"0X210", 0x210},
                                           TraceCase{"230", 0x230}, TraceCase{nullptr, 0x260}));

struct LoopCase {
  const char* name;
  // Pattern 1's row 3 has this command; the song is orders {0, 1}.
  uint8_t command;
  uint8_t parameter;
  int rowsPlayed;        // rows read before the first one read again
  const char* lastTick;  // the start of the last tick line: the row read again
};

class RenderLoop : public ::testing::TestWithParam<LoopCase> {};

// The render ends at the first tick that reads a row again, 21 ms + 120 ms for each row played
// before: after order 0's 64 rows and order 1's rows 0..3 when row 3 jumps or breaks, after both
// patterns when the song runs off its end.
TEST_P(RenderLoop, EndsWhereTheSongComesBackToARowItPlayed) {
  const LoopCase& c = GetParam();
  TempFolder dir;
  ModuleBuilder b = Song();
  b.Orders({0, 1});
  b.SetCell(0, 0, 0, 1, kPeriodC2);
  b.SetCell(1, 0, 1, 1, 214);
  b.SetCell(1, 3, 2, 0, 0, c.command, c.parameter);
  WriteFile(dir.path / "loop.mod", b.Build());
  const ProcessOutcome run = RunRender({"loop.mod", "-o", "out.wav", "--ticks", "t.txt"}, dir.path);
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::string> lines = ReadTickLog(dir.path / "t.txt");
  ASSERT_EQ(lines.size(), size_t(c.rowsPlayed) * 6 + 1);
  EXPECT_TRUE(lines.back().starts_with(c.lastTick)) << lines.back();
  const Sound sound = ReadSound(dir.path / "out.wav");
  EXPECT_NEAR(double(sound.frames()) / sound.rate, 0.021 + 0.120 * c.rowsPlayed, 0.003);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, RenderLoop,
    ::testing::Values(LoopCase{"JumpBackToTheStart", kPositionJump, 0, 68, "ms=8181 pos=1 row=1 "},
                      LoopCase{"BreakIntoTheMiddle", kPatternBreak, 0x16, 68,
                               "ms=8181 pos=1 row=17 "},
                      LoopCase{"RunsOffItsEnd", 0, 0, 128, "ms=15381 pos=1 row=1 "}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;  // a part of standard error
};

class RenderFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RenderFailure, SaysWhyAndExitsWithItsCode) {
  const FailureCase& c = GetParam();
  TempFolder dir;
  WriteFile(dir.path / "good.mod", NoteThenSilence());
  // Cut inside the pattern data.
  WriteFile(dir.path / "cut.mod",
            Song().Orders({0}).TruncateTo(ModuleBuilder::kHeader31 + 100).Build());
  const ProcessOutcome run = RunProgram(kRenderProgram, c.args, dir.path);
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.path / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailure,
    ::testing::Values(
        FailureCase{
            "Missing", {"none.mod", "-o", "out.wav"}, 1, "cannot open none.mod: no such file"},
        FailureCase{"Cut", {"cut.mod", "-o", "out.wav"}, 1, "cannot load cut.mod: not a complete"},
        FailureCase{"Unwritable", {"good.mod", "-o", "no/such/folder/x.wav"}, 1, "cannot write"},
        FailureCase{"UnwritableTicks",
                    {"good.mod", "-o", "out.wav", "--ticks", "no/t.txt"},
                    1,
                    "cannot write the ticks file"},
        FailureCase{
            "FullDevice", {"good.mod", "-o", "/dev/full", "--seconds", "1"}, 1, "/dev/full: "},
        FailureCase{"NoOutput", {"good.mod"}, 2, "no output given"},
        FailureCase{"NoModule", {"-o", "out.wav"}, 2, "no module given"},
        FailureCase{"Unknown", {"good.mod", "-o", "out.wav", "--loud"}, 2, "unknown option --loud"},
        FailureCase{"BadSeconds", {"good.mod", "-o", "out.wav", "--seconds", "-3"}, 2, "--seconds"},
        FailureCase{"BadRate", {"good.mod", "-o", "out.wav", "--rate", "fast"}, 2, "--rate"}),
    [](const auto& info) { return std::string(info.param.name); });

// Real modules of the fetched set (the first few with a signature of the 31-sample layout): five
// seconds give a five-second 48 kHz stereo WAV with sound in it, and every tick line has the
// format with the module's channels.
TEST(RenderRealModules, FiveSecondsOfSoundAndTickLinesInFormat) {
  std::vector<fs::path> chosen;
  for (const fs::path& path : testing::FetchedModules()) {
    const std::vector<uint8_t> bytes = testing::ReadWholeFile(path);
    if (bytes.size() < ModuleBuilder::kHeader31) continue;
    const std::string signature(bytes.begin() + 1080, bytes.begin() + 1084);
    if (signature == "M.K." || signature == "FLT4" || signature == "6CHN" || signature == "8CHN" ||
        signature == "OCTA") {
      chosen.push_back(path);
    }
    if (chosen.size() == 3) break;
  }
  if (chosen.empty()) {
    if (testing::InCi()) FAIL() << testing::MissingModulesMessage();
    GTEST_SKIP() << testing::MissingModulesMessage();
  }
  const std::regex format(R"(ms=\d+ pos=\d+ row=\d+ speed=\d+( c\d+=\d+,\d+,\d+,\d+,\d+)+)");
  for (const fs::path& module : chosen) {
    SCOPED_TRACE(module.string());
    TempFolder dir;
    const ProcessOutcome run = RunRender(
        {module.string(), "-o", "out.wav", "--seconds", "5", "--ticks", "ticks.txt"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound sound = ReadSound(dir.path / "out.wav");
    EXPECT_EQ(sound.rate, 48000);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.frames(), 240000u);
    EXPECT_GT(sound.Rms(0, 5), 300.0);
    const std::vector<std::string> lines = ReadTickLog(dir.path / "ticks.txt");
    EXPECT_GT(lines.size(), 100u);
    for (const std::string& line : lines) ASSERT_TRUE(std::regex_match(line, format)) << line;
  }
}

TEST(RenderCommandLine, HelpAndVersion) {
  TempFolder dir;
  const ProcessOutcome help = RunProgram(kRenderProgram, {"--help"}, dir.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: trombulato-render MODULE... -o OUT")) << help.out;
  const ProcessOutcome version = RunProgram(kRenderProgram, {"--version"}, dir.path);
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(trombulato-render \d+\.\d+\.\d+\n)")))
      << version.out;
}

}  // namespace
}  // namespace trombulato
