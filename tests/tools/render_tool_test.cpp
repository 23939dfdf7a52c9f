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

#include "tests/support/fetched_modules.h"
#include "tests/support/module_builder.h"
#include "tests/tools/in_process.h"
#include "tests/tools/tool_process.h"
#include "tools/common/song_session.h"
#include "tools/render/render_command.h"

namespace trombulato {
namespace {

using testing::kRenderProgram;
using testing::ProcessOutcome;
using testing::ReadLines;
using testing::ReadText;
using testing::ReadTickLog;
using testing::RunProgram;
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
  EXPECT_NE(
      text.out.find("\n   1                      64           0           64      64        +0\n"),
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

// Both rule sets' durations, and what the song uses that the chosen rules leave alone: a pattern
// loop (E63 on row 7, back to row 0 three times), a pattern delay (EE3 on row 20) and a tremolo,
// each in the one pattern that is played twice.
TEST_F(RenderTool, InfoGivesBothDurationsAndTheEffectsTheRulesIgnore) {
  ModuleBuilder b("M.K.");
  b.Orders({0, 0}).Sample(1, std::vector<uint8_t>(64, 0x20), 64, 0, 32);
  b.SetCell(0, 0, 0, 1, 428).SetCell(0, 7, 1, 0, 0, 0x0E, 0x63).SetCell(0, 20, 1, 0, 0, 0x0E, 0xE3);
  b.SetCell(0, 30, 2, 0, 0, 0x07, 0x48);
  WriteFile(dir.path / "loops.mod", b.Build());
  // Card rules: 128 rows of 0.12 s, counted in interrupts that run 0.015 % fast; tracker rules,
  // in real time: in each pass the loop's 24 rows more (its count starts again in the second)
  // and the delay's three row times, 182 row times; both after the 21 interrupts before the
  // first tick.
  const ProcessOutcome card = Run({"--info", "loops.mod"});
  ASSERT_EQ(card.status, 0) << card.err;
  EXPECT_NE(card.out.find("  duration  0:15.379 under card rules, 0:21.861 under tracker rules\n"),
            std::string::npos)
      << card.out;
  EXPECT_NE(card.out.find("  ignored   7 tremolo \u00d71, E6 pattern loop \u00d71, EE pattern "
                          "delay \u00d71 (under card rules)\n"),
            std::string::npos)
      << card.out;
  const ProcessOutcome tracker = Run({"--info", "--rules", "tracker", "loops.mod"});
  EXPECT_NE(tracker.out.find("  duration  0:21.861 under tracker rules, 0:15.379 under card "
                             "rules\n"),
            std::string::npos)
      << tracker.out;
  EXPECT_EQ(tracker.out.find("  ignored"), std::string::npos);

  ASSERT_EQ(Run({"--info", "--json", "loops.mod"}).status, 0);
  const nlohmann::json j = nlohmann::json::parse(ReadLines(dir.path / "process-stdout").at(0));
  EXPECT_EQ(j["rules"], "card");
  EXPECT_NEAR(j["durations_seconds"]["card"].get<double>(), 15.379, 0.001);
  EXPECT_NEAR(j["durations_seconds"]["tracker"].get<double>(), 21.861, 0.001);
  ASSERT_EQ(j["ignored_effects"].size(), 3u);
  EXPECT_EQ(j["ignored_effects"][1]["effect"], "E6");
  EXPECT_EQ(j["ignored_effects"][1]["name"], "pattern loop");
  EXPECT_EQ(j["ignored_effects"][1]["cells"], 1);
  EXPECT_EQ(j["samples_off_card"].size(), 0u);
}

// 31 samples of 65,534 bytes need 2 MB; the card holds 1 MB: the loader leaves the last ones
// off the card, --info lists them and a render says so once.
TEST_F(RenderTool, SamplesPastTheCardsMemoryAreListedAndSaid) {
  ModuleBuilder b("M.K.");
  for (int n = 1; n <= 31; ++n) b.Sample(n, std::vector<uint8_t>(65534, 0x10), 64);
  for (int c = 0; c < 4; ++c) b.SetCell(0, 0, c, static_cast<uint8_t>(c + 14), 428);
  WriteFile(dir.path / "big.mod", b.Build());
  const std::string said = "samples 17\u201331 do not fit the card's 1 MB and stay silent";
  const ProcessOutcome info = Run({"--info", "big.mod"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("  card      " + said + "\n"), std::string::npos) << info.out;
  const ProcessOutcome render = Run({"big.mod", "-o", "big.wav", "--seconds", "1"});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(render.err, "trombulato-render: big.mod: " + said + "\n");
  EXPECT_EQ(tools::OffCardText({5}), "sample 5 does not fit the card's 1 MB and stays silent");
  EXPECT_EQ(tools::OffCardText({3, 5, 6, 7, 9, 10}),
            "samples 3, 5\u20137, 9\u201310 do not fit the card's 1 MB and stay silent");
}
// The preset: the tracker rules, half the width and 6 dB, and an option given beside it wins.
TEST_F(RenderTool, LikeATrackerIsItsThreeOptions) {
  ASSERT_EQ(Run({"song.mod", "-o", "preset.wav", "--seconds", "3", "--like-a-tracker"}).status, 0);
  ASSERT_EQ(Run({"song.mod", "-o", "three.wav", "--seconds", "3", "--rules", "tracker", "--stereo",
                 "50", "--gain", "6"})
                .status,
            0);
  EXPECT_EQ(ReadSound(dir.path / "preset.wav").samples, ReadSound(dir.path / "three.wav").samples);
  ASSERT_EQ(
      Run({"song.mod", "-o", "wide.wav", "--seconds", "3", "--stereo", "100", "--like-a-tracker"})
          .status,
      0);
  ASSERT_EQ(
      Run({"song.mod", "-o", "own.wav", "--seconds", "3", "--rules", "tracker", "--gain", "6"})
          .status,
      0);
  EXPECT_EQ(ReadSound(dir.path / "wide.wav").samples, ReadSound(dir.path / "own.wav").samples);
}

// --normalize: a first pass finds the render's peak, the render then has its peak where asked,
// whatever the rules, the width or the rate.
TEST_F(RenderTool, NormalizeBringsThePeakWhereAsked) {
  struct Case {
    std::vector<std::string> options;
    int peak;  // 32768 * 10^(dBFS / 20)
  };
  for (const Case& c : {Case{{"--normalize", "-1"}, 29205},
                        Case{{"--normalize", "-6", "--rules", "tracker", "--stereo", "300"}, 16423},
                        Case{{"--normalize", "0", "--rate", "native"}, 32767}}) {
    std::vector<std::string> args = {"song.mod", "-o", "n.wav", "--seconds", "5"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessOutcome run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    int peak = 0;
    for (const short v : ReadSound(dir.path / "n.wav").samples) {
      peak = std::max(peak, std::abs(int(v)));
    }
    EXPECT_NEAR(peak, c.peak, 2) << c.options[1];
  }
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
  const std::vector<std::string> plain = ReadTickLog(dir.path / "plain.txt");
  ASSERT_EQ(plain.size(), size_t(kRows) * 6 + 1);

  // From order 1, row 16: the plain log from the tick that reads that row on, to its end.
  ProcessOutcome run = Run({"song.mod", "-o", "start.wav", "--start", "1:16", "--ticks", "s.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> start = ReadTickLog(dir.path / "s.txt");
  ASSERT_EQ(start.size(), plain.size() - (64 + 16) * 6);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), plain.begin() + (64 + 16) * 6));

  // Seven seconds unheard: the sound is the plain render's tail bit for bit, the log its tail.
  run = Run({"song.mod", "-o", "seek.wav", "--rate", "native", "--seek", "7", "--ticks", "k.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Sound whole = ReadSound(dir.path / "plain.wav");
  const Sound tail = ReadSound(dir.path / "seek.wav");
  ASSERT_GT(tail.frames, 0);
  EXPECT_EQ(whole.frames - tail.frames, static_cast<int64_t>(std::ceil(7.0 * whole.rate)));
  EXPECT_TRUE(std::equal(tail.samples.begin(), tail.samples.end(),
                         whole.samples.end() - static_cast<long>(tail.samples.size())));
  const std::vector<std::string> seek = ReadTickLog(dir.path / "k.txt");
  EXPECT_NEAR(double(plain.size() - seek.size()), 7 * 50.0, 1.0);
  EXPECT_TRUE(std::equal(seek.begin(), seek.end(), plain.end() - static_cast<long>(seek.size())));

  // One more pass: the first pass's ticks again, and twice the sound less the first 21 ms.
  run =
      Run({"song.mod", "-o", "twice.wav", "--rate", "native", "--repeat", "1", "--ticks", "r.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> twice = ReadTickLog(dir.path / "r.txt");
  ASSERT_EQ(twice.size(), size_t(kRows) * 12 + 1);
  ExpectShifted(twice, kRows * 6, plain, plain.size());
  const Sound repeated = ReadSound(dir.path / "twice.wav");
  EXPECT_NEAR(double(repeated.frames) / repeated.rate,
              2 * double(whole.frames) / whole.rate - 0.021, 0.003);
}

// Speed and tempo change on the way: order 0 sets speed 3 and tempo 150 (60 ticks a second),
// order 1 speed 5, order 2 plays on with them, and order 3 jumps back to order 1 at row 32: the
// song loops at its first row of order 1. Every row of every pattern starts a note, so that any
// wrong speed or tempo shows in the ticks and the sound.
std::vector<uint8_t> SpeedChanges() {
  ModuleBuilder b("M.K.");
  b.Title("speed changes").Sample(1, testing::SquareWave(), 64, 0, 32).Orders({0, 1, 2, 3});
  for (int p = 0; p < 4; ++p) {
    for (int row = 0; row < 64; row += 2)
      b.SetCell(p, row, row % 4 / 2, 1, kPeriods[(row / 2 + p) % 4]);
  }
  b.SetCell(0, 0, 2, 0, 0, 0xF, 3).SetCell(0, 0, 3, 0, 0, 0xF, 150);
  b.SetCell(1, 8, 2, 0, 0, 0xF, 5);
  b.SetCell(3, 32, 3, 0, 0, 0xB, 1);
  return b.Build();
}

// The index of the first tick line that reads `row` of order position `order`: the line with
// the position the player moves to just after reading it (pos= is the order position the next
// fetch reads, row= the row read next).
size_t FirstTickReading(const std::vector<std::string>& lines, int order, int row) {
  const std::string after =
      " pos=" + std::to_string(order + 1) + " row=" + std::to_string(row + 1) + " ";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(after) != std::string::npos) return i;
  }
  return lines.size();
}

// A start is reached as playing from the beginning reaches it: the same ticks (ms included) and
// the same sound from the tick that first reads it on, with the speed and tempo of the way there;
// the render ends where the song goes back, and --repeat counts its passes from there. A start the
// song never gets to is jumped to, and said.
TEST_F(RenderTool, AStartIsReachedByPlayingAndEndsWhereTheSongGoesBack) {
  WriteFile(dir.path / "speeds.mod", SpeedChanges());
  ASSERT_EQ(
      Run({"speeds.mod", "-o", "plain.wav", "--rate", "native", "--ticks", "plain.txt"}).status, 0);
  const std::vector<std::string> plain = ReadTickLog(dir.path / "plain.txt");
  const Sound whole = ReadSound(dir.path / "plain.wav");
  for (const auto& [order, row] : {std::pair{2, 0}, std::pair{1, 40}, std::pair{3, 10}}) {
    const std::string at = std::to_string(order) + ":" + std::to_string(row);
    SCOPED_TRACE(at);
    const ProcessOutcome run = Run({"speeds.mod", "-o", "start.wav", "--rate", "native", "--start",
                                    at, "--ticks", "start.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string header;
    const std::vector<std::string> start = ReadTickLog(dir.path / "start.txt", &header);
    // The header gives the row played as --start takes it; the lines keep the player's own
    // fields, the position it reads next.
    EXPECT_TRUE(header.starts_with("# speeds.mod from order=" + std::to_string(order) +
                                   " line=" + std::to_string(row) + " ("))
        << header;
    EXPECT_TRUE(start[0].find(" pos=" + std::to_string(order + 1) +
                              " row=" + std::to_string(row + 1) + " ") != std::string::npos)
        << start[0];
    const size_t from = FirstTickReading(plain, order, row);
    ASSERT_LT(from, plain.size());
    EXPECT_TRUE(start[0].find(" speed=5 ") != std::string::npos) << start[0];
    ASSERT_EQ(start.size(), plain.size() - from);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), plain.begin() + long(from)));
    // The sound is the plain render's from the frame of that tick on, bit for bit, to the end.
    const Sound part = ReadSound(dir.path / "start.wav");
    ASSERT_GT(part.frames, 0);
    EXPECT_LT(part.frames, whole.frames);
    EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(),
                           whole.samples.end() - static_cast<long>(part.samples.size())));
  }

  // One more pass from order 2: to the jump back, then the loop from order 1 once more (at speed
  // 5 this time up to its row 8), as the second pass of a plain render with one more pass.
  ASSERT_EQ(Run({"speeds.mod", "-o", "r.wav", "--repeat", "1", "--ticks", "twice.txt"}).status, 0);
  ASSERT_EQ(Run({"speeds.mod", "-o", "r.wav", "--start", "2", "--repeat", "1", "--ticks", "r.txt"})
                .status,
            0);
  const std::vector<std::string> twice = ReadTickLog(dir.path / "twice.txt");
  const std::vector<std::string> repeated = ReadTickLog(dir.path / "r.txt");
  const size_t from = FirstTickReading(plain, 2, 0);
  ASSERT_GT(twice.size(), 2 * (plain.size() - FirstTickReading(plain, 1, 0)));
  ASSERT_EQ(repeated.size(), twice.size() - from);
  EXPECT_TRUE(std::equal(repeated.begin(), repeated.end(), twice.begin() + long(from)));

  // Order 2 never played: the jump straight there, at the song's first speed, said.
  WriteFile(dir.path / "skips.mod", ModuleBuilder("M.K.")
                                        .Orders({0, 1, 2})
                                        .Sample(1, testing::SquareWave())
                                        .SetCell(0, 0, 0, 1, 428, 0xB, 2)
                                        .SetCell(2, 16, 0, 0, 0, 0xB, 0)
                                        .Build());
  const ProcessOutcome skipped =
      Run({"skips.mod", "-o", "x.wav", "--start", "1:4", "--ticks", "x.txt"});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_NE(skipped.err.find("skips.mod: --start 1:4: the song does not get there from its "
                             "beginning; it starts there directly"),
            std::string::npos)
      << skipped.err;
  const std::vector<std::string> jumped = ReadTickLog(dir.path / "x.txt");
  ASSERT_FALSE(jumped.empty());
  EXPECT_TRUE(jumped[0].starts_with("ms=21 pos=2 row=5 speed=6 ")) << jumped[0];
}

// The same on real modules, whose speed and tempo change on the way: from each of several order
// positions the song gets to, the start's ticks are the plain render's from the tick that first
// reads that position's first row, to the end.
TEST(RenderRealStarts, TicksAsPlayingFromTheBeginningGivesThem) {
  std::vector<fs::path> modules;
  for (const fs::path& path : testing::FetchedModules()) {
    const std::vector<uint8_t> bytes = testing::ReadWholeFile(path);
    if (bytes.size() > 1084 && std::string(bytes.begin() + 1080, bytes.begin() + 1084) == "M.K.") {
      modules.push_back(path);
    }
    if (modules.size() == 10) break;
  }
  if (modules.empty()) {
    if (testing::InCi()) FAIL() << testing::MissingModulesMessage();
    GTEST_SKIP() << testing::MissingModulesMessage();
  }
  int starts = 0;
  int changedOnTheWay = 0;  // starts where the speed is no longer the song's first
  for (const fs::path& module : modules) {
    SCOPED_TRACE(module.string());
    TempFolder dir;
    ASSERT_EQ(
        RunProgram(kRenderProgram, {module.string(), "-o", "p.raw", "--ticks", "p.txt"}, dir.path)
            .status,
        0);
    const std::vector<std::string> plain = ReadTickLog(dir.path / "p.txt");
    ASSERT_FALSE(plain.empty());
    const std::string firstSpeed = plain[0].substr(plain[0].find(" speed="));
    int tried = 0;
    for (int order = 1; order < 40 && tried < 6; order += 2) {
      const size_t from = FirstTickReading(plain, order, 0);
      if (from == plain.size()) continue;
      ++tried;
      ++starts;
      const ProcessOutcome run = RunProgram(
          kRenderProgram,
          {module.string(), "-o", "s.raw", "--start", std::to_string(order), "--ticks", "s.txt"},
          dir.path);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::vector<std::string> start = ReadTickLog(dir.path / "s.txt");
      ASSERT_EQ(start.size(), plain.size() - from) << "order " << order;
      EXPECT_TRUE(std::equal(start.begin(), start.end(), plain.begin() + long(from)))
          << "order " << order;
      const std::string speed = start[0].substr(start[0].find(" speed="));
      changedOnTheWay +=
          speed.substr(0, speed.find(" c0=")) != firstSpeed.substr(0, firstSpeed.find(" c0="));
    }
  }
  EXPECT_GE(starts, 10);
  EXPECT_GT(changedOnTheWay, 0);
}

// A muted channel is silenced at the card and changes nothing else: the ticks and every port
// access are the full render's, the other channels' sound is theirs (the full render is the
// muted one plus the channel alone, to the rounding of the output stage), and muting all is
// silence.
TEST_F(RenderTool, MuteAndSoloSilenceChannelsAndChangeNothingElse) {
  const std::vector<std::string> common = {"song.mod", "--rate", "native", "--seconds", "6"};
  const auto render = [&](const std::string& name, std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(),
                {"-o", name + ".wav", "--ticks", name + ".ticks", "--trace", name + ".trace"});
    args.insert(args.end(), more.begin(), more.end());
    const ProcessOutcome run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return ReadSound(dir.path / (name + ".wav"));
  };
  const Sound full = render("full", {});
  const Sound muted = render("muted", {"--mute", "1"});
  const Sound alone = render("alone", {"--solo", "1"});
  const Sound none = render("none", {"--mute", "1-4"});
  const Sound others = render("others", {"--solo", "2-4"});
  for (const char* name : {"muted", "alone", "none", "others"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadText(dir.path / (std::string(name) + ".ticks")),
              ReadText(dir.path / "full.ticks"));
    EXPECT_EQ(ReadText(dir.path / (std::string(name) + ".trace")),
              ReadText(dir.path / "full.trace"));
  }
  ASSERT_EQ(full.samples.size(), muted.samples.size());
  int worst = 0;
  int loudestAlone = 0;
  for (size_t i = 0; i < full.samples.size(); ++i) {
    worst = std::max(worst, std::abs(full.samples[i] - muted.samples[i] - alone.samples[i]));
    loudestAlone = std::max(loudestAlone, std::abs(int(alone.samples[i])));
    ASSERT_EQ(none.samples[i], 0) << i;
  }
  EXPECT_LE(worst, 1);
  EXPECT_GT(loudestAlone, 1000);             // channel 1 plays
  EXPECT_EQ(others.samples, muted.samples);  // --solo 2-4 is --mute 1

  // A channel the module does not have is said.
  const ProcessOutcome past = Run({"song.mod", "-o", "x.wav", "--seconds", "1", "--mute", "6"});
  EXPECT_EQ(past.status, 0);
  EXPECT_NE(past.err.find("song.mod: --mute and --solo name channels past the module's 4"),
            std::string::npos)
      << past.err;
}

// The samples out: each with data as a 16-bit WAV of its bytes, at its C-2 rate (finetune taken
// in), with its loop as the player loops it in the sampler chunk and its name as the title; the
// empty one and the one of two words (the loader reads none of its bytes) left out; a 15-sample
// module's loop counted in bytes.
TEST_F(RenderTool, ExtractSamplesWritesReadableWavsWithTheirLoops) {
  std::vector<uint8_t> ramp(200);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 3);
  ModuleBuilder b("M.K.");
  b.Orders({0}).Sample(1, ramp, 64, 10, 40);           // loop: words 10..49, bytes 20..99
  b.Sample(2, testing::SquareWave(), 40, 0, 0, 0x0F);  // finetune -1, no loop
  b.Sample(4, {1, 2, 3, 4}, 64);                       // two words: never loaded
  b.Sample(5, ramp, 64, 50, 60, 0x07);                 // loop past the end: cut to the sample
  b.RecordAt(1).name = "bass/../x";
  b.RecordAt(2).name = "caf\xe9 lead";
  WriteFile(dir.path / "samples.mod", b.Build());
  const ProcessOutcome run = Run({"--extract-samples", "out", "samples.mod"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "out/01-bass_.._x.wav  200 bytes at 8363 Hz, loop 20..99\n"
            "out/02-caf_lead.wav  64 bytes at 8305 Hz\n"
            "out/05.wav  200 bytes at 8795 Hz, loop 100..199\n");
  struct Expected {
    const char* file;
    int rate;
    std::vector<uint8_t> bytes;
    int loopStart;  // -1: no loop
    int loopEnd;    // one past the last, as the sound-file library counts it
    const char* title;
  };
  // The loader reads nothing for sample 4, so sample 5's bytes begin with sample 4's four: the
  // samples come out as the player has them.
  std::vector<uint8_t> fifth = {1, 2, 3, 4};
  fifth.insert(fifth.end(), ramp.begin(), ramp.end() - 4);
  for (const Expected& e :
       {Expected{"01-bass_.._x.wav", 8363, ramp, 20, 100, "bass/../x"},
        Expected{"02-caf_lead.wav", 8305, testing::SquareWave(), -1, 0, "caf\xc3\xa9 lead"},
        Expected{"05.wav", 8795, fifth, 100, 200, nullptr}}) {
    SCOPED_TRACE(e.file);
    SF_INFO info{};
    SNDFILE* f = sf_open((dir.path / "out" / e.file).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, e.rate);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<short> data(size_t(info.frames));
    sf_read_short(f, data.data(), info.frames);
    ASSERT_EQ(data.size(), e.bytes.size());
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(data[i], int8_t(e.bytes[i]) * 256) << i;
    SF_INSTRUMENT instrument{};
    ASSERT_EQ(sf_command(f, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    EXPECT_EQ(instrument.loop_count, e.loopStart < 0 ? 0 : 1);
    if (e.loopStart >= 0) {
      EXPECT_EQ(instrument.loops[0].mode, SF_LOOP_FORWARD);
      EXPECT_EQ(int(instrument.loops[0].start), e.loopStart);
      EXPECT_EQ(int(instrument.loops[0].end), e.loopEnd);
    }
    const char* title = sf_get_string(f, SF_STR_TITLE);
    if (e.title != nullptr) {
      ASSERT_NE(title, nullptr);
      EXPECT_STREQ(title, e.title);
    }
    sf_close(f);
  }
  EXPECT_FALSE(fs::exists(dir.path / "out" / "03.wav"));
  EXPECT_FALSE(fs::exists(dir.path / "out" / "04.wav"));

  // The 15-sample layout counts loops in bytes.
  WriteFile(dir.path / "old.mod",
            ModuleBuilder::FifteenSample().Orders({0}).Sample(1, ramp, 64, 30, 50).Build());
  const ProcessOutcome old = Run({"--extract-samples", "old", "old.mod"});
  EXPECT_EQ(old.out, "old/01.wav  200 bytes at 8363 Hz, loop 30..79\n") << old.err;
}

enum class Tags { kNone, kAll, kAllButSoftware };

// The module's title, its sample names as the comment (the escape in one made a space) and the
// program, as the sound-file library reads them back (MP3's tag has no place for the program), or
// none of them.
void ExpectTags(const fs::path& file, Tags tags) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << file;
  const auto text = [&](int which) {
    const char* s = sf_get_string(f, which);
    return std::string(s == nullptr ? "" : s);
  };
  const bool tagged = tags != Tags::kNone;
  EXPECT_EQ(text(SF_STR_TITLE), tagged ? "three patterns" : "") << file;
  EXPECT_EQ(text(SF_STR_COMMENT), tagged ? "second  [1m" : "") << file;
  if (tags == Tags::kAll) {
    EXPECT_TRUE(text(SF_STR_SOFTWARE).starts_with("trombulato-render ")) << text(SF_STR_SOFTWARE);
  } else {
    EXPECT_EQ(text(SF_STR_SOFTWARE), "") << file;
  }
  sf_close(f);
}

// A WAV without tags has the canonical 44-byte header that simple readers expect: RIFF, a 16-byte
// fmt chunk and the data chunk right after it.
void ExpectCanonicalWav(const fs::path& file, size_t frames) {
  const std::string bytes = ReadText(file);
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(bytes.substr(16, 4), std::string("\x10\0\0\0", 4));
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(bytes.size(), 44 + 4 * frames);
}

// --split-channels: a file for each channel, that channel alone as in the whole (the same as its
// --solo render), the files of a folder named after the module; muted ones left out; the whole
// is their sum, to the output stage's rounding.
TEST_F(RenderTool, SplitChannelsWritesEachChannelAlone) {
  const std::vector<std::string> common = {"--rate", "native", "--seconds", "4"};
  auto args = [&](std::vector<std::string> more) {
    more.insert(more.end(), common.begin(), common.end());
    return more;
  };
  ASSERT_EQ(Run(args({"song.mod", "-o", "whole.wav"})).status, 0);
  const ProcessOutcome split = Run(args({"song.mod", "-o", "parts/", "--split-channels"}));
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_NE(split.err.find("[4/4] song.mod -> parts/song-ch4.wav"), std::string::npos) << split.err;
  EXPECT_NE(split.err.find("4 channels: 4 rendered, 0 failed"), std::string::npos) << split.err;
  const Sound whole = ReadSound(dir.path / "whole.wav");
  std::vector<int> sum(whole.samples.size());
  for (int c = 1; c <= 4; ++c) {
    SCOPED_TRACE(c);
    const Sound part = ReadSound(dir.path / "parts" / ("song-ch" + std::to_string(c) + ".wav"));
    ASSERT_EQ(Run(args({"song.mod", "-o", "solo.wav", "--solo", std::to_string(c)})).status, 0);
    EXPECT_EQ(part.samples, ReadSound(dir.path / "solo.wav").samples);
    ASSERT_EQ(part.samples.size(), sum.size());
    for (size_t i = 0; i < sum.size(); ++i) sum[i] += part.samples[i];
  }
  int worst = 0;
  for (size_t i = 0; i < sum.size(); ++i)
    worst = std::max(worst, std::abs(sum[i] - whole.samples[i]));
  EXPECT_LE(worst, 3);
  // A file named: its name with the channel's number; a muted channel has none.
  ASSERT_EQ(Run(args({"song.mod", "-o", "mix.flac", "--split-channels", "--mute", "2"})).status, 0);
  EXPECT_TRUE(fs::exists(dir.path / "mix-ch1.flac"));
  EXPECT_FALSE(fs::exists(dir.path / "mix-ch2.flac"));
  EXPECT_TRUE(fs::exists(dir.path / "mix-ch4.flac"));
  EXPECT_FALSE(fs::exists(dir.path / "mix.flac"));
}

struct FormatCase {
  const char* output;
  std::vector<std::string> extra;
  int rate;
  double tolerance;  // seconds: lossy encoders pad to whole blocks
  Tags tags;         // by default: in the formats whose readers look for them, not WAV or AIFF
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
  ExpectTags(file, c.tags);
  if (fs::path(c.output).extension() == ".wav" && c.tags == Tags::kNone) {
    ExpectCanonicalWav(file, size_t(sound.frames));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderFormats,
    ::testing::Values(
        FormatCase{"a.wav", {}, 48000, 0.0001, Tags::kNone},
        FormatCase{"tagged.wav", {"--tags"}, 48000, 0.0001, Tags::kAll},
        FormatCase{"a.flac", {"--rate", "native"}, 30870, 0.0001, Tags::kAll},
        FormatCase{"untagged.flac", {"--no-tags"}, 48000, 0.0001, Tags::kNone},
        FormatCase{"a.ogg", {}, 48000, 0.01, Tags::kAll},
        FormatCase{"a.opus", {"--rate", "24000"}, 24000, 0.05, Tags::kAll},
        FormatCase{"a.mp3", {"--rate", "44100"}, 44100, 0.1, Tags::kAllButSoftware},
        FormatCase{"untagged.mp3", {"--rate", "44100", "--no-tags"}, 44100, 0.1, Tags::kNone},
        FormatCase{"a.AIFF", {}, 48000, 0.0001, Tags::kNone},
        FormatCase{"tagged.aiff", {"--tags"}, 48000, 0.0001, Tags::kAll},
        FormatCase{"a.raw", {"--tags"}, 48000, 0, Tags::kNone},
        FormatCase{"named.snd", {"--format", "flac"}, 48000, 0.0001, Tags::kAll},
        // Of the pair the last one given holds.
        FormatCase{"last.wav", {"--no-tags", "--tags"}, 48000, 0.0001, Tags::kAll},
        FormatCase{"last.ogg", {"--tags", "--no-tags"}, 48000, 0.01, Tags::kNone},
        FormatCase{"best.wav", {"--resampler", "best", "--gain", "3"}, 48000, 0.001, Tags::kNone}));

// Standard output takes every format that can stream, through a pipe: WAV with its length left
// open, FLAC, Ogg Vorbis, Opus and MP3, tagged like files; a reader that has had enough (head)
// ends the render quietly.
TEST_F(RenderTool, StandardOutputStreamsTheFormatsThatCan) {
  const std::string path =
      "PATH=" + fs::path(kRenderProgram).parent_path().string() + ":/usr/bin:/bin";
  for (const auto& [format, tolerance, options, tags] :
       {std::tuple{"wav", 0.0, " --tags", Tags::kAll}, std::tuple{"flac", 0.0, "", Tags::kAll},
        std::tuple{"ogg", 0.02, "", Tags::kAll}, std::tuple{"opus", 0.02, "", Tags::kAll},
        std::tuple{"mp3", 0.06, "", Tags::kAllButSoftware}}) {
    SCOPED_TRACE(format);
    const std::string file = std::string("piped.") + format;
    const ProcessOutcome run = RunProgram(
        "bash",
        {"-c",
         std::string("set -o pipefail; trombulato-render song.mod --seconds 2 -o - --format ") +
             format + options + " | cat > " + file},
        dir.path, {path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Sound sound = ReadSound(dir.path / file);
    EXPECT_EQ(sound.rate, 48000);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_NEAR(double(sound.frames) / sound.rate, 2.0, tolerance + 0.0001);
    ExpectTags(dir.path / file, tags);
  }
  // The WAV stream holds the samples of a WAV file, bit for bit; without --tags it has no INFO
  // list, its data chunk right after the format.
  ASSERT_EQ(Run({"song.mod", "--seconds", "2", "-o", "file.wav"}).status, 0);
  EXPECT_EQ(ReadSound(dir.path / "piped.wav").samples, ReadSound(dir.path / "file.wav").samples);
  const ProcessOutcome plain = Run({"song.mod", "--seconds", "2", "-o", "-", "--format", "wav"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.substr(36, 4), "data");
  EXPECT_EQ(plain.out.substr(44), ReadText(dir.path / "file.wav").substr(44));

  for (const char* format : {"raw", "flac"}) {
    SCOPED_TRACE(format);
    const ProcessOutcome run = RunProgram(
        "bash",
        {"-c", std::string("trombulato-render song.mod --seconds 600 -o - --format ") + format +
                   " | head -c 1000 >/dev/null; echo \"status ${PIPESTATUS[0]}\""},
        dir.path, {path});
    EXPECT_EQ(run.out, "status 0\n");
    EXPECT_EQ(run.err, "");
  }
}

// --quality: 0 makes the smallest file and 10 the best sound, in each lossy format.
TEST_F(RenderTool, QualityTradesTheFilesSizeForItsSound) {
  for (const char* ending : {"ogg", "opus", "mp3"}) {
    SCOPED_TRACE(ending);
    for (const char* quality : {"0", "10"}) {
      const ProcessOutcome run = Run({"song.mod", "--seconds", "4", "--quality", quality, "-o",
                                      std::string("q") + quality + "." + ending});
      ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_LT(fs::file_size(dir.path / (std::string("q0.") + ending)),
              fs::file_size(dir.path / (std::string("q10.") + ending)));
  }
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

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
                    "cannot load song.xm: an XM module; trombulato plays MOD files (M.K., M!K!, "
                    "FLT4, FLT8, 6CHN, 8CHN, OCTA, 1CHN to 8CHN, CD81, OKTA, TDZ1 to TDZ3 and the "
                    "15-sample layout)"},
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
        RefusalCase{"BadStereo", {"song.mod", "-o", "x.wav", "--stereo", "450"}, 2, "0 to 400"},
        RefusalCase{"BadNormalize",
                    {"song.mod", "-o", "x.wav", "--normalize", "3"},
                    2,
                    "--normalize: takes the peak in dBFS, -30 to 0 (as -1), not \"3\""},
        RefusalCase{"NormalizeWithGain",
                    {"song.mod", "-o", "x.wav", "--normalize", "-1", "--gain", "2"},
                    2,
                    "--normalize sets the gain itself: leave out --gain"},
        RefusalCase{"BadLimiter",
                    {"song.mod", "-o", "x.wav", "--limiter", "soft"},
                    2,
                    "--limiter: takes on or off, not \"soft\""},
        RefusalCase{"BadRules",
                    {"song.mod", "-o", "x.wav", "--rules", "amiga"},
                    2,
                    "--rules: takes card or tracker, not \"amiga\""},
        // Several modules need a folder: a file name makes no folder of that name.
        RefusalCase{"SeveralModulesIntoAFile",
                    {"song.mod", "song.mod", "-o", "song.mp3"},
                    2,
                    "several modules go into a folder: give -o DIR/ (song.mp3 names one file)"},
        RefusalCase{"SeveralModulesIntoANameWithoutSlash",
                    {"song.mod", "song.mod", "-o", "out"},
                    2,
                    "give -o DIR/ (out names one file)"},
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
        RefusalCase{"InfoWithNoTags",
                    {"--info", "song.mod", "--tags", "--no-tags"},
                    2,
                    "--info renders nothing: leave out --no-tags"},
        RefusalCase{"MuteNoChannel",
                    {"song.mod", "-o", "x.wav", "--mute", "0"},
                    2,
                    "--mute: takes channels 1 to 8, as 2,4 or 1-3, not \"0\""},
        RefusalCase{
            "MutePastEight", {"song.mod", "-o", "x.wav", "--mute", "2,9"}, 2, "not \"2,9\""},
        RefusalCase{"SoloBackwards",
                    {"song.mod", "-o", "x.wav", "--solo", "3-1"},
                    2,
                    "--solo: takes channels"},
        RefusalCase{"SoloEmptyPart",
                    {"song.mod", "-o", "x.wav", "--solo", "1,,2"},
                    2,
                    "--solo: takes channels"},
        RefusalCase{"ExtractAndRender",
                    {"--extract-samples", "out", "song.mod", "-o", "x.wav"},
                    2,
                    "--extract-samples renders nothing: leave out -o"},
        RefusalCase{"ExtractTwoModules",
                    {"--extract-samples", "out", "song.mod", "song.mod"},
                    2,
                    "--extract-samples takes one module"},
        RefusalCase{"ExtractWithAStart",
                    {"--extract-samples", "out", "song.mod", "--start", "1"},
                    2,
                    "--extract-samples renders nothing: leave out --start"},
        RefusalCase{"ExtractAnXm",
                    {"--extract-samples", "out", "song.xm"},
                    1,
                    "cannot load song.xm: an XM module"},
        RefusalCase{"AiffOnStandardOutput",
                    {"song.mod", "-o", "-", "--format", "aiff"},
                    2,
                    "-o - cannot take aiff, whose header needs the length"},
        RefusalCase{"QualityOfAWav",
                    {"song.mod", "-o", "x.wav", "--quality", "5"},
                    2,
                    "--quality goes with mp3, ogg and opus, not wav"},
        RefusalCase{"QualityPastTen",
                    {"song.mod", "-o", "x.ogg", "--quality", "11"},
                    2,
                    "--quality: takes 0 (the smallest file) to 10 (the best sound), not \"11\""},
        RefusalCase{"SplitToStandardOutput",
                    {"song.mod", "-o", "-", "--split-channels"},
                    2,
                    "--split-channels writes a file for each channel: name one"},
        RefusalCase{"SplitWithTicks",
                    {"song.mod", "-o", "x.wav", "--split-channels", "--ticks", "t.txt"},
                    2,
                    "--trace and --ticks take one"},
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

// A batch in parallel gives the files one at a time gives, and tells them in the same order: songs
// of three lengths (their order tables cut), so that later ones finish first, and a bad one.
TEST_F(RenderTool, ABatchInParallelGivesTheSameFilesAndLines) {
  const std::vector<uint8_t> song = ThreePatterns();
  const std::vector<std::pair<std::string, int>> modules = {
      {"a.mod", 3}, {"b.mod", 1}, {"bad.mod", 0}, {"c.mod", 2}, {"d.mod", 3}, {"e.mod", 1}};
  std::vector<std::string> args;
  for (const auto& [name, length] : modules) {
    std::vector<uint8_t> bytes = length == 0 ? std::vector<uint8_t>{'I', 'M', 'P', 'M', 0} : song;
    if (length != 0) bytes[950] = static_cast<uint8_t>(length);  // the song length
    WriteFile(dir.path / name, bytes);
    args.push_back(name);
  }
  auto batch = [&](const std::string& folder, const std::string& jobs) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", folder, "--jobs", jobs});
    return Run(all);
  };
  const ProcessOutcome one = batch("one/", "1");
  const ProcessOutcome four = batch("four/", "4");
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(four.status, 1);
  for (const auto& [name, length] : modules) {
    const std::string wav = fs::path(name).stem().string() + ".wav";
    if (length == 0) {
      EXPECT_FALSE(fs::exists(dir.path / "four" / wav));
      continue;
    }
    const std::string single = ReadText(dir.path / "one" / wav);
    EXPECT_GT(single.size(), 1000u) << name;
    EXPECT_TRUE(single == ReadText(dir.path / "four" / wav)) << name;
  }
  std::string lines = four.err;
  for (size_t at; (at = lines.find("four/")) != std::string::npos;) lines.replace(at, 5, "one/");
  EXPECT_EQ(lines, one.err);
  EXPECT_NE(
      one.err.find("[2/6] b.mod -> one/b.wav (0:07.7)\ntrombulato-render: cannot load bad.mod"),
      std::string::npos)
      << one.err;
  EXPECT_NE(one.err.find("\n[3/6] bad.mod failed\n[4/6] c.mod -> one/c.wav"), std::string::npos);
  EXPECT_TRUE(one.err.ends_with("6 modules: 5 rendered, 1 failed\n")) << one.err;
  // A count that is not one.
  const ProcessOutcome bad = Run({"a.mod", "b.mod", "-o", "x/", "--jobs", "0"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--jobs"), std::string::npos) << bad.err;
}

// The environment's value is the player's, taken as the launcher takes it: one where no card can
// be jumpered is said and rendered (silent). --ultrasnd refuses such a value outright.
TEST_F(RenderTool, ACardPortWhereNoCardIsSaysSo) {
  const ProcessOutcome run = testing::RunInProcess(render::RenderCommand, "trombulato-render",
                                                   {"song.mod", "-o", "x.wav", "--seconds", "1"},
                                                   dir.path, {"ULTRASND=200,1,1,7,5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("0x200, where none can be jumpered"), std::string::npos) << run.err;
  EXPECT_EQ(Run({"song.mod", "-o", "x.wav", "--seconds", "1", "--ultrasnd", "240,1,1,7,5"}).err,
            "");
}

// A long render stopped by a signal: the exit code of the signal, a message, and a file whose
// header holds exactly the frames it has: a plain WAV, and one begun as RF64 for a length that
// could pass 4 GB (its header is longer).
TEST_F(RenderTool, ASignalClosesTheFileWithAValidHeader) {
  // The header ends where the samples begin, after the tags.
  const auto header = [](const fs::path& file) {
    const std::string bytes = ReadText(file).substr(0, 4096);
    const size_t data = bytes.find("data");
    return data == std::string::npos ? 0u : unsigned(data + 8);
  };
  for (const auto& [signal, name, seconds, rf64] :
       {std::tuple{SIGINT, "SIGINT", "3000", false}, std::tuple{SIGTERM, "SIGTERM", "86400", true},
        std::tuple{SIGHUP, "SIGHUP", "3000", false},
        std::tuple{SIGQUIT, "SIGQUIT", "3000", false}}) {
    SCOPED_TRACE(signal);
    const fs::path out = dir.path / "long.wav";
    const fs::path err = dir.path / "long.err";
    fs::remove(out);
    const pid_t pid =
        testing::StartProgram(kRenderProgram, {"song.mod", "-o", "long.wav", "--seconds", seconds},
                              dir.path, "/dev/null", err);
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
    EXPECT_NE(ReadText(err).find(std::string("stopped by ") + name + ": long.wav holds the"),
              std::string::npos)
        << ReadText(err);
    const Sound sound = ReadSound(out);
    EXPECT_GT(sound.frames, 48000 * 10);
    EXPECT_EQ(fs::file_size(out), header(out) + 4u * static_cast<uint64_t>(sound.frames));
    // Begun as RF64 and written as a plain WAV below 4 GB: the room for the ds64 chunk stays as a
    // JUNK chunk.
    EXPECT_EQ(ReadText(out).substr(0, 4096).find("JUNK") != std::string::npos, rf64);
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
