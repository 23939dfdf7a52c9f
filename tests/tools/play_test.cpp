// trombulato-play as a program on a terminal, with SDL's dummy sound driver: what its screen
// shows (read through tmux as a person sees it) for a built module with known contents, at
// several sizes and across a resize; a playlist with a bad module; every seek key against the song
// position shown afterwards; the line that says no sound is heard; and, on a bare pseudo-terminal,
// the terminal given back on q, Ctrl-C and SIGTERM with the exit status shells expect; and, in
// process, what is wrong with a command line, a module or an effects folder.

// GCC 12 under the sanitizers reports std::function members inside <regex> itself as maybe
// uninitialized; nothing of this file is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/support/terminal_run.h"
#include "tests/tools/in_process.h"
#include "tests/tools/tmux_screen.h"
#include "tests/tools/tool_process.h"
#include "tools/play/play_command.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using testing::kPlayProgram;
using testing::RunProgram;
using testing::TempFolder;
using testing::TmuxScreen;

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);  // generous: a loaded machine is slow

// Eight channels, four order positions of four patterns played straight through at speed 6: row
// r of order position k is read at song tick 1 + 6 * (64k + r). Pattern p's row 0 holds C-2 of
// sample 1 with C30 in channel 1 and C-3 of sample 2 with vibrato 448 in channel 2, which rows 1
// to 3 hold on (half a second on the screen, not one row's 120 ms that a capture may fall beside).
std::vector<uint8_t> KnownSong() {
  ModuleBuilder b("8CHN");
  b.Title("known song").Orders({0, 1, 2, 3});
  b.Sample(1, testing::SquareWave(), 64, 0, 32);
  b.Sample(2, testing::SquareWave(), 48, 0, 32);
  b.RecordAt(1).name = "kick drum";
  b.RecordAt(2).name = "bell\a";  // shown as an escape, never sent to the terminal
  for (int p = 0; p < 4; ++p) {
    b.SetCell(p, 0, 0, 1, 428, 0xC, 0x30);
    b.SetCell(p, 0, 1, 2, 214, 0x4, 0x48);
    for (int row = 1; row < 4; ++row) b.SetCell(p, row, 1, 0, 0, 0x4, 0x48);
    for (int row = 4; row < 64; row += 4) b.SetCell(p, row, (row / 4) % 8, 1, 285, 0xA, 0x01);
  }
  return b.Build();
}

// About two seconds: 16 rows, then a break back to the start, which ends the song.
std::vector<uint8_t> ShortSong(const char* title) {
  ModuleBuilder b;
  b.Title(title).Orders({0});
  b.Sample(1, testing::SquareWave(), 64, 0, 32);
  for (int row = 0; row < 16; row += 2) b.SetCell(0, row, 0, 1, 428);
  b.SetCell(0, 15, 1, 0, 0, 0xD, 0x00);
  return b.Build();
}

void WriteBeep(const fs::path& path) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> beep(4000);
  for (size_t i = 0; i < beep.size(); ++i) beep[i] = short(12000 * std::sin(i * 0.2));
  sf_writef_short(f, beep.data(), sf_count_t(beep.size()));
  sf_close(f);
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return TmuxScreen::Joined(lines).find(text) != std::string::npos;
}

// A screen that matches `pattern` with the whole frame drawn: the player writes a frame from the
// top down after it clears the screen (at its start and at a resize), and a capture may come while
// the terminal has taken only part of it; its last line, the keys, comes last.
auto WholeFrame(std::regex pattern) {
  return [pattern = std::move(pattern)](const std::vector<std::string>& lines) {
    return !lines.empty() && lines.back().rfind("h help", 0) == 0 &&
           std::regex_search(TmuxScreen::Joined(lines), pattern);
  };
}

// The screen's structure, line by line: a line that wrapped would push its end onto the next.
void ExpectLaidOut(const std::vector<std::string>& lines, int width) {
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("trombulato-play", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("time ", 0), 0u) << lines[1];
  EXPECT_EQ(lines.back().rfind("h help", 0), 0u) << lines.back();
  for (const std::string& line : lines) EXPECT_LE(static_cast<int>(line.size()), width) << line;
  const std::regex channel(R"(^ [1-8] [^|])");  // not a pattern row's number
  int previous = 0;
  for (const std::string& line : lines) {
    if (!std::regex_search(line, channel)) continue;
    EXPECT_EQ(line[1] - '0', previous + 1) << "channel lines in order: " << line;
    previous = line[1] - '0';
  }
}

TEST(PlayScreen, HeaderSamplesPatternViewHelpAndEverySize) {
  TempFolder dir;
  testing::WriteFile(dir.path / "known.mod", KnownSong());
  TmuxScreen screen(dir.path, 100, 30, {kPlayProgram, "known.mod", "--repeat", "-1"});
  ASSERT_TRUE(screen.started());
  std::vector<std::string> lines;
  // Row 0 of the first pattern in the pattern view, channel by channel.
  ASSERT_TRUE(screen.WaitUntil(
      WholeFrame(std::regex(R"( 0[ >]\|C-2 01 C30\|C-3 02 448\|\.\.\. \.\. \.\.\.)")), &lines))
      << TmuxScreen::Joined(lines);
  EXPECT_TRUE(Has(lines, "known.mod  \"known song\"  8CHN, 8 channels")) << lines[0];
  EXPECT_TRUE(std::regex_search(
      lines[1], std::regex(R"(time 0:\d\d\.\d / 0:30\.7 \(repeats\)  order [0-3]/4 )")))
      << lines[1];
  EXPECT_TRUE(Has(lines, "speed 6  50 ticks/s"));
  EXPECT_TRUE(Has(lines, "kick drum"));
  EXPECT_TRUE(Has(lines, "bell\\x07"));
  EXPECT_TRUE(Has(lines, "|ch 8"));
  EXPECT_TRUE(Has(lines, "nothing is heard"));  // the dummy driver
  ExpectLaidOut(lines, 100);
  // The channel line of a vibrato: by name, then in hex.
  EXPECT_TRUE(screen.WaitFor(std::regex(R"(vibrato 4/8 +448)")));

  screen.Keys({"h"});
  EXPECT_TRUE(screen.WaitFor(std::regex("Keys\\n(.*\\n)*  space +pause or resume"), &lines));
  screen.Keys({"?"});
  EXPECT_TRUE(screen.WaitFor(std::regex("\\|ch 8"), &lines));

  // 40x10: the pattern view goes, the columns shrink, and the channels that do not fit are
  // counted.
  screen.Resize(40, 10);
  ASSERT_TRUE(screen.WaitUntil(WholeFrame(std::regex(R"(\n\+[1-8] channels\n)")), &lines))
      << TmuxScreen::Joined(lines);
  ExpectLaidOut(lines, 40);
  EXPECT_FALSE(Has(lines, "|ch"));
  int shown = 0;
  for (const std::string& line : lines) {
    shown += std::regex_search(line, std::regex(R"(^ [1-8] [^|])"));
  }
  EXPECT_TRUE(Has(lines, "+" + std::to_string(8 - shown) + " channels"))
      << TmuxScreen::Joined(lines);

  // 200x60: everything again, all eight channels and the pattern view.
  screen.Resize(200, 60);
  ASSERT_TRUE(screen.WaitUntil(WholeFrame(std::regex(R"(\|ch 8)")), &lines))
      << TmuxScreen::Joined(lines);
  ExpectLaidOut(lines, 200);
  EXPECT_FALSE(std::regex_search(TmuxScreen::Joined(lines), std::regex(R"(\+\d channels)")));
  EXPECT_TRUE(Has(lines, " 8 "));

  screen.Keys({"q"});
  EXPECT_EQ(screen.ExitStatus(), 0);
}

// Where the song is by the header: the time and the row being played.
struct Moment {
  double seconds = -1;
  int order = -1;
  int row = -1;
};

Moment ReadMoment(const std::vector<std::string>& lines) {
  Moment m;
  std::smatch match;
  const std::string text = TmuxScreen::Joined(lines);
  if (std::regex_search(text, match,
                        std::regex(R"(time (\d+):(\d\d)\.(\d) .* order (\d+)/4 .* row (\d+) )"))) {
    m.seconds = std::stoi(match[1]) * 60 + std::stoi(match[2]) + std::stoi(match[3]) / 10.0;
    m.order = std::stoi(match[4]);
    m.row = std::stoi(match[5]);
  }
  return m;
}

// The row the song plays at that time, as playing from the start gives it: a song tick is 20
// timer interrupts of 1193 / 1193182 s, a row 6 ticks, the first row read at the first tick. The
// time is shown in tenths, rounded down; one row either way for the moment of reading.
void ExpectPlayedThere(const Moment& m) {
  ASSERT_GE(m.seconds, 0);
  const double tick = 20.0 * 1193 / 1193182;
  const int earliest = static_cast<int>(std::floor((m.seconds / tick - 1) / 6)) - 1;
  const int latest = static_cast<int>(std::floor(((m.seconds + 0.1) / tick - 1) / 6)) + 1;
  const int row = (m.order * 64 + m.row) % 256;
  EXPECT_GE(row, earliest % 256) << m.seconds << " s, order " << m.order << " row " << m.row;
  EXPECT_LE(row, latest % 256 == 0 && latest > 0 ? 256 : latest % 256)
      << m.seconds << " s, order " << m.order << " row " << m.row;
}

TEST(PlayScreen, EverySeekKeyLeavesTheSongWherePlayingThereWould) {
  TempFolder dir;
  testing::WriteFile(dir.path / "known.mod", KnownSong());
  TmuxScreen screen(dir.path, 100, 30, {kPlayProgram, "known.mod", "--repeat", "-1"});
  ASSERT_TRUE(screen.started());
  std::vector<std::string> lines;
  ASSERT_TRUE(screen.WaitFor(std::regex(R"(time 0:0[1-4]\.\d)"), &lines))
      << TmuxScreen::Joined(lines);
  Moment before = ReadMoment(lines);
  ExpectPlayedThere(before);

  // Ten seconds on, in one step: far sooner than playing there would take.
  auto pressed = Clock::now();
  screen.Keys({"Right"});
  const auto after = [&](auto condition) {
    const auto deadline = Clock::now() + kPatience;
    Moment m;
    do {
      m = ReadMoment(screen.Capture());
      if (condition(m)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return m;
  };
  Moment m = after([&](const Moment& now) { return now.seconds >= before.seconds + 10; });
  EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(5)) << "a seek, not ten seconds of play";
  EXPECT_LT(m.seconds, before.seconds + 12) << "one step of ten seconds";
  ExpectPlayedThere(m);
  // Ten seconds back: played again from the start.
  before = m;
  pressed = Clock::now();
  screen.Keys({"Left"});
  m = after(
      [&](const Moment& now) { return now.seconds >= 0 && now.seconds < before.seconds - 8; });
  EXPECT_GT(m.seconds, before.seconds - 11);
  EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(5));
  ExpectPlayedThere(m);

  // The next order position, with either key, then the previous one.
  for (const char* key : {"Down", "]", "Up", "["}) {
    SCOPED_TRACE(key);
    before = m;
    const int step = key[0] == 'D' || key[0] == ']' ? 1 : -1;
    pressed = Clock::now();
    screen.Keys({key});
    m = after([&](const Moment& now) { return now.order == before.order + step; });
    EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(5));
    ASSERT_EQ(m.order, before.order + step);
    EXPECT_LT(m.row, 24) << "at the start of the order position";
    ExpectPlayedThere(m);
  }
  screen.Keys({"q"});
  EXPECT_EQ(screen.ExitStatus(), 0);
}

TEST(PlayScreen, APlaylistSkipsWhatDoesNotLoadAndPlaysTheRestInTurn) {
  TempFolder dir;
  testing::WriteFile(dir.path / "a.mod", ShortSong("first"));
  testing::WriteFile(dir.path / "bad.mod", std::vector<uint8_t>(700, 'x'));
  testing::WriteFile(dir.path / "c.mod", ShortSong("third"));
  {
    // Each song three times (about six seconds): time enough for a capture on a loaded machine.
    TmuxScreen screen(dir.path, 100, 30,
                      {kPlayProgram, "a.mod", "bad.mod", "c.mod", "--repeat", "2"});
    ASSERT_TRUE(screen.started());
    std::vector<std::string> lines;
    EXPECT_TRUE(screen.WaitFor(std::regex("trombulato-play 1/3  a\\.mod  \"first\""), &lines))
        << TmuxScreen::Joined(lines);
    EXPECT_TRUE(screen.WaitFor(std::regex("trombulato-play 3/3  c\\.mod  \"third\""), &lines))
        << TmuxScreen::Joined(lines);
    EXPECT_TRUE(Has(lines, "skipped: cannot load bad.mod: does not look like a module"));
    EXPECT_EQ(screen.ExitStatus(), 0);
    // Said again on the terminal's own screen, where it stays.
    EXPECT_TRUE(screen.WaitFor(std::regex(
        "trombulato-play: skipped: cannot load bad\\.mod: does not look like a module")));
  }
  {
    // n and p move through the list, skipping the bad one both ways; n past the last ends it.
    TmuxScreen screen(dir.path, 100, 30,
                      {kPlayProgram, "a.mod", "bad.mod", "c.mod", "--repeat", "-1"});
    ASSERT_TRUE(screen.WaitFor(std::regex("1/3  a\\.mod")));
    screen.Keys({"n"});
    EXPECT_TRUE(screen.WaitFor(std::regex("3/3  c\\.mod")));
    screen.Keys({"p"});
    EXPECT_TRUE(screen.WaitFor(std::regex("1/3  a\\.mod")));
    screen.Keys({"n"});
    EXPECT_TRUE(screen.WaitFor(std::regex("3/3  c\\.mod")));
    screen.Keys({"n"});
    EXPECT_EQ(screen.ExitStatus(), 0);
    // Skipped three times, said once.
    std::vector<std::string> lines;
    ASSERT_TRUE(screen.WaitFor(std::regex("trombulato-play: skipped"), &lines));
    const std::string text = TmuxScreen::Joined(lines);
    EXPECT_EQ(text.find("trombulato-play: skipped"), text.rfind("trombulato-play: skipped"))
        << text;
  }
  {
    // A long reason on a narrow terminal flows over the lines it needs, and goes after a while.
    std::vector<uint8_t> xm = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ',
                               'M', 'o', 'd', 'u', 'l', 'e', ':', ' ', 0};
    testing::WriteFile(dir.path / "song.xm", xm);
    TmuxScreen screen(dir.path, 60, 30, {kPlayProgram, "song.xm", "c.mod", "--repeat", "-1"});
    std::vector<std::string> lines;
    // Waited for whole: a capture may come while the terminal has taken only its first lines.
    ASSERT_TRUE(screen.WaitFor(
        std::regex("skipped: cannot load song\\.xm: an XM module;[\\s\\S]*15-sample\\s+layout\\)"),
        &lines))
        << TmuxScreen::Joined(lines);
    ASSERT_TRUE(screen.WaitFor(std::regex("^(?![\\s\\S]*skipped)[\\s\\S]*ch level"), &lines))
        << TmuxScreen::Joined(lines);
    screen.Keys({"q"});
    EXPECT_EQ(screen.ExitStatus(), 0);
  }
  // Without a terminal: a line for each module played; nothing played is a failure.
  const auto plain = RunProgram(kPlayProgram, {"a.mod", "bad.mod", "c.mod"}, dir.path);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out,
            "playing 1/3 a.mod: \"first\" (M.K., 4 channels, 0:01.9)\n"
            "playing 3/3 c.mod: \"third\" (M.K., 4 channels, 0:01.9)\n");
  EXPECT_NE(plain.err.find("skipped: cannot load bad.mod"), std::string::npos) << plain.err;
  const auto none = RunProgram(kPlayProgram, {"bad.mod", "missing.mod"}, dir.path);
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("skipped: cannot open missing.mod: no such file"), std::string::npos)
      << none.err;
  EXPECT_NE(none.err.find("no module could be played"), std::string::npos);
  EXPECT_EQ(none.out, "");
}

TEST(PlayScreen, SaysWhenNoSoundIsHeard) {
  TempFolder dir;
  testing::WriteFile(dir.path / "a.mod", ShortSong("first"));
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> args;
    const char* line;
  };
  for (const Case& c : {Case{{"SDL_AUDIODRIVER=no-such-driver"},
                             {},
                             R"(no sound device \(SDL: [^)]+\): playing on silently)"},
                        Case{{},
                             {"--device", "none"},
                             R"(no sound device \(--device none\): playing on silently)"}}) {
    std::vector<std::string> command = {kPlayProgram, "a.mod", "--repeat", "-1"};
    command.insert(command.end(), c.args.begin(), c.args.end());
    TmuxScreen screen(dir.path, 100, 30, command, c.env);
    std::vector<std::string> lines;
    EXPECT_TRUE(screen.WaitFor(std::regex(c.line), &lines)) << TmuxScreen::Joined(lines);
    // The song goes on, on the machine's own clock.
    EXPECT_TRUE(screen.WaitFor(std::regex(R"(time 0:0[1-9])"), &lines))
        << TmuxScreen::Joined(lines);
    screen.Keys({"q"});
    EXPECT_EQ(screen.ExitStatus(), 0);
  }
}

struct EndCase {
  const char* name;
  const char* keys;  // typed; nullptr: SIGTERM sent
  int status;
};

class PlayEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(PlayEnds, TheTerminalIsGivenBackAndNoNameReachesItRaw) {
  TempFolder dir;
  testing::WriteFile(dir.path / "song.mod", ShortSong("first"));
  fs::create_directory(dir.path / "fx");
  // A file name that would set the terminal's title if it were written as it is.
  WriteBeep(dir.path / "fx" / "\x1b]0;owned\a.wav");
  // On a bare pseudo-terminal as its controlling terminal, so that Ctrl-C typed reaches it as
  // SIGINT.
  testing::TerminalRun p(kPlayProgram, dir.path, {"song.mod", "--repeat", "-1", "--effects", "fx"});
  ASSERT_TRUE(p.started());
  const tcflag_t before = p.LocalModes();
  ASSERT_TRUE(before & ICANON);
  ASSERT_TRUE(p.WaitFor("time 0:0")) << p.output();
  // Keys come one by one, unechoed.
  EXPECT_FALSE(p.LocalModes() & ICANON);
  EXPECT_FALSE(p.LocalModes() & ECHO);
  ASSERT_TRUE(p.Type("1"));
  EXPECT_TRUE(p.WaitFor("effect 1: \\x1b]0;owned\\x07.wav")) << p.output();
  if (GetParam().keys != nullptr) {
    ASSERT_TRUE(p.Type(GetParam().keys));
  } else {
    p.Signal(SIGTERM);
  }
  EXPECT_EQ(p.Wait(), GetParam().status) << p.output();
  EXPECT_EQ(p.output().find("\x1b]0;owned"), std::string::npos);
  // Back on the main screen with the cursor shown, and the terminal's modes as before.
  const size_t entered = p.output().rfind("\x1b[?1049h");
  ASSERT_NE(entered, std::string::npos);
  EXPECT_NE(p.output().find("\x1b[?1049l", entered), std::string::npos);
  EXPECT_NE(p.output().find("\x1b[?25h", entered), std::string::npos);
  EXPECT_EQ(p.LocalModes(), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, PlayEnds,
                         ::testing::Values(EndCase{"Q", "q", 0}, EndCase{"CtrlC", "\x03", 130},
                                           EndCase{"Sigterm", nullptr, 143}),
                         [](const auto& info) { return std::string(info.param.name); });

// Mute and solo from the command line and the keys: a muted channel says so in place of its
// level, and the status line says what a key did, also a key with no effect to fire.
TEST(PlayScreen, KeysMuteAndSoloChannels) {
  TempFolder dir;
  testing::WriteFile(dir.path / "known.mod", KnownSong());
  TmuxScreen screen(dir.path, 100, 30,
                    {kPlayProgram, "known.mod", "--repeat", "-1", "--mute", "3"});
  ASSERT_TRUE(screen.started());
  std::vector<std::string> lines;
  const auto muted = [&](int channel) {
    return std::regex("\\n " + std::to_string(channel) + " muted +[ .0-9]");
  };
  ASSERT_TRUE(screen.WaitFor(muted(3), &lines)) << TmuxScreen::Joined(lines);
  EXPECT_FALSE(std::regex_search(TmuxScreen::Joined(lines), muted(2)));
  screen.Keys({"F2"});
  EXPECT_TRUE(screen.WaitFor(std::regex("channel 2 muted"), &lines)) << TmuxScreen::Joined(lines);
  EXPECT_TRUE(std::regex_search(TmuxScreen::Joined(lines), muted(2)));
  screen.Keys({"F2"});
  EXPECT_TRUE(screen.WaitFor(std::regex("channel 2 heard"), &lines)) << TmuxScreen::Joined(lines);
  EXPECT_FALSE(std::regex_search(TmuxScreen::Joined(lines), muted(2)));
  screen.Keys({"S-F4"});
  EXPECT_TRUE(screen.WaitFor(std::regex("channel 4 alone"), &lines)) << TmuxScreen::Joined(lines);
  for (int c : {1, 2, 3, 5, 8})
    EXPECT_TRUE(std::regex_search(TmuxScreen::Joined(lines), muted(c))) << c;
  EXPECT_FALSE(std::regex_search(TmuxScreen::Joined(lines), muted(4)));
  screen.Keys({"0"});
  EXPECT_TRUE(screen.WaitFor(std::regex("all channels heard"), &lines))
      << TmuxScreen::Joined(lines);
  EXPECT_FALSE(std::regex_search(TmuxScreen::Joined(lines), std::regex(" muted ")));
  screen.Keys({"!"});
  EXPECT_TRUE(screen.WaitFor(std::regex("channel 1 muted"), &lines)) << TmuxScreen::Joined(lines);
  screen.Keys({"5"});
  EXPECT_TRUE(screen.WaitFor(std::regex("no sound effects: --effects DIR loads them"), &lines))
      << TmuxScreen::Joined(lines);
  screen.Keys({"q"});
  EXPECT_EQ(screen.ExitStatus(), 0);
}

// The terminal's type and NO_COLOR on a bare pseudo-terminal: what the screen sends, read whole.
struct TerminalCase {
  const char* name;
  std::vector<std::string> env;
  const char* present;  // a sequence the screen sends
  const char* absent;   // and one it never sends
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.name;
}

class PlayTerminals : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(PlayTerminals, TheScreenSendsOnlyWhatTheTerminalAndTheUserAllow) {
  const TerminalCase& c = GetParam();
  TempFolder dir;
  testing::WriteFile(dir.path / "known.mod", KnownSong());
  std::vector<std::string> env = c.env;
  env.push_back("SDL_AUDIODRIVER=dummy");
  testing::TerminalRun p(kPlayProgram, dir.path, {"known.mod", "--repeat", "-1"}, env);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.WaitFor("kick drum")) << p.output();
  ASSERT_TRUE(p.WaitFor(std::regex("vibrato 4/8")));
  ASSERT_TRUE(p.Type("q"));
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_TRUE(std::regex_search(p.output(), std::regex(c.present))) << p.output();
  EXPECT_FALSE(std::regex_search(p.output(), std::regex(c.absent))) << p.output();
}

// A colour is a foreground of the eight (ESC [ 3x m) or of the 256 (ESC [ 38;5;n m).
constexpr char kColour[] = "\x1b\\[(3[0-7]|38;5;[0-9]+)m";

INSTANTIATE_TEST_SUITE_P(
    Types, PlayTerminals,
    ::testing::Values(TerminalCase{"Colour", {"TERM=xterm-256color"}, kColour, "\\$<"},
                      TerminalCase{
                          "NoColor", {"TERM=xterm-256color", "NO_COLOR=1"}, "\x1b\\[1m", kColour},
                      // An empty NO_COLOR asks for nothing.
                      TerminalCase{"EmptyNoColor", {"TERM=xterm", "NO_COLOR="}, kColour, "\\$<"},
                      // The database's padding ($<5> after the cursor's moves) is no text to send.
                      TerminalCase{"Vt100", {"TERM=vt100"}, "\x1b\\[2;1H", "\\$<"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-Z in an interactive shell gives the shell its terminal back (its own screen, its modes),
// and fg gives the player the whole screen again with keys taken one by one at once.
TEST(PlayScreen, CtrlZAndFgLeaveTheScreenAndTakeItAgain) {
  TempFolder dir;
  testing::WriteFile(dir.path / "known.mod", KnownSong());
  {
    std::ofstream rc(dir.path / "rc");
    rc << "PS1='$ '\n";
  }
  TmuxScreen shell(dir.path, 100, 30, {"bash", "--noprofile", "--rcfile", "rc", "-i"},
                   {"TERM=xterm", "HOME=" + dir.path.string()});
  ASSERT_TRUE(shell.started());
  std::vector<std::string> lines;
  ASSERT_TRUE(shell.WaitFor(std::regex(R"((^|\n)\$\n)"), &lines)) << TmuxScreen::Joined(lines);
  shell.Keys({kPlayProgram + " known.mod --repeat -1", "Enter"});
  ASSERT_TRUE(shell.WaitFor(std::regex("kick drum"), &lines)) << TmuxScreen::Joined(lines);
  shell.Keys({"C-z"});
  // The shell's own screen, with the command line that started the player still on it (the
  // job's line may wrap where the program's path is long).
  ASSERT_TRUE(shell.WaitFor(std::regex(R"(Stopped +\S*trombulato-play(.|\n)*\n\$\n)"), &lines))
      << TmuxScreen::Joined(lines);
  EXPECT_TRUE(Has(lines, "$ " + kPlayProgram));
  EXPECT_FALSE(Has(lines, "kick drum"));
  shell.Keys({"fg", "Enter"});
  // The whole frame again: nothing of the shell's lines is left on it.
  ASSERT_TRUE(shell.WaitFor(
      std::regex(R"(^trombulato-play  known\.mod(.|\n)*kick drum(.|\n)*\nh help)"), &lines))
      << TmuxScreen::Joined(lines);
  EXPECT_FALSE(Has(lines, "Stopped")) << TmuxScreen::Joined(lines);
  EXPECT_FALSE(Has(lines, "$ fg")) << TmuxScreen::Joined(lines);
  ExpectLaidOut(lines, 100);
  // A key acts without Enter.
  shell.Keys({"h"});
  EXPECT_TRUE(shell.WaitFor(std::regex("  space +pause or resume"), &lines))
      << TmuxScreen::Joined(lines);
  shell.Keys({"q"});
  shell.Keys({"echo status=$?", "Enter"});
  EXPECT_TRUE(shell.WaitFor(std::regex("\nstatus=0\n"), &lines)) << TmuxScreen::Joined(lines);
}

// The command in this process: what is wrong is said before any terminal or sound device is
// taken.
testing::ProcessOutcome RunPlay(const std::vector<std::string>& args, const fs::path& dir) {
  return testing::RunInProcess(play::PlayCommand, "trombulato-play", args, dir);
}

// A folder is a playlist of its modules in name order (its folders too with -r), an .m3u one of
// its entries, and --shuffle plays the same modules in another order; what is left out is said.
TEST(PlayPlaylists, FoldersAndPlaylistsPlayTheirModulesInTurn) {
  TempFolder dir;
  for (const char* name : {"songs/b.mod", "songs/a.mod", "songs/sub/c.mod"}) {
    fs::create_directories((dir.path / name).parent_path());
    testing::WriteFile(dir.path / name, ShortSong(name));
  }
  testing::WriteFile(dir.path / "songs/readme.txt", {'h', 'i'});
  {
    std::ofstream list(dir.path / "set.m3u");
    list << "#EXTM3U\nsongs/sub/c.mod\nsongs/b.mod\nhttp://example.org/x.mod\n";
  }
  const auto played = [](const std::string& out) {
    std::vector<std::string> names;
    std::smatch m;
    for (auto at = out.cbegin();
         std::regex_search(at, out.cend(), m, std::regex(R"(playing \d+/\d+ (\S+): )"));
         at = m[0].second) {
      names.push_back(m[1]);
    }
    return names;
  };
  // Just before each song's end: a fraction of a second each.
  const std::vector<std::string> quick = {"--seek", "1.7", "--device", "none"};
  auto args = [&](std::vector<std::string> named) {
    named.insert(named.end(), quick.begin(), quick.end());
    return named;
  };
  const auto folder = RunPlay(args({"songs"}), dir.path);
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(played(folder.out), (std::vector<std::string>{"songs/a.mod", "songs/b.mod"}))
      << folder.out;
  const auto deep = RunPlay(args({"-r", "songs"}), dir.path);
  EXPECT_EQ(played(deep.out),
            (std::vector<std::string>{"songs/a.mod", "songs/b.mod", "songs/sub/c.mod"}))
      << deep.out;
  const auto list = RunPlay(args({"set.m3u"}), dir.path);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(played(list.out), (std::vector<std::string>{"songs/sub/c.mod", "songs/b.mod"}))
      << list.out;
  EXPECT_NE(list.err.find("set.m3u: http://example.org/x.mod is no file here"), std::string::npos)
      << list.err;
  const auto shuffled = RunPlay(args({"--shuffle", "-r", "songs"}), dir.path);
  std::vector<std::string> order = played(shuffled.out);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, played(deep.out));
  fs::create_directory(dir.path / "empty");
  const auto none = RunPlay(args({"empty"}), dir.path);
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("empty: no module files in it"), std::string::npos) << none.err;
  EXPECT_NE(none.err.find("no module to play"), std::string::npos) << none.err;
}

TEST(PlayCommandLine, FailuresSayWhatIsWrongBeforeTheTerminalIsTaken) {
  TempFolder dir;
  testing::WriteFile(dir.path / "song.mod", ShortSong("first"));
  const auto missing = RunPlay({"none.mod"}, dir.path);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open none.mod: no such file"), std::string::npos)
      << missing.err;
  EXPECT_EQ(missing.out, "");

  fs::create_directory(dir.path / "empty");
  fs::create_directory(dir.path / "broken");
  testing::WriteFile(dir.path / "broken" / "noise.wav", std::vector<uint8_t>(100, 'x'));
  struct Case {
    const char* folder;
    const char* says;
  };
  for (const Case& c : {Case{"nowhere", "--effects nowhere: no such folder"},
                        Case{"song.mod", "--effects song.mod: not a folder"},
                        Case{"empty", "--effects empty: no WAV files in it"},
                        Case{"broken",
                             "--effects broken: no WAV file in it could be read "
                             "(noise.wav: "}}) {
    const auto r = RunPlay({"song.mod", "--effects", c.folder}, dir.path);
    EXPECT_EQ(r.status, 1) << c.folder;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The sound-file library's own reason for the file it cannot read.
  const auto broken = RunPlay({"song.mod", "--effects", "broken"}, dir.path);
  EXPECT_TRUE(std::regex_search(broken.err, std::regex(R"(\(noise\.wav: [A-Za-z].+\))")))
      << broken.err;

  EXPECT_EQ(RunPlay({}, dir.path).status, 2);
  EXPECT_EQ(RunPlay({"song.mod", "--fast"}, dir.path).status, 2);
  EXPECT_EQ(RunPlay({"song.mod", "--seek", "soon"}, dir.path).status, 2);
  EXPECT_EQ(RunPlay({"song.mod", "--device", "loud"}, dir.path).status, 2);
  EXPECT_EQ(RunPlay({"song.mod", "--latency", "soon"}, dir.path).status, 2);
  const auto port = RunPlay({"song.mod", "--ultrasnd", "0x280"}, dir.path);
  EXPECT_EQ(port.status, 2);
  EXPECT_NE(port.err.find("--ultrasnd: takes a card port from 0x210 to 0x260"), std::string::npos)
      << port.err;
  // A seek past the end of every song: said for each, and nothing played.
  testing::WriteFile(dir.path / "other.mod", ShortSong("second"));
  const auto past = RunPlay({"--seek", "50", "song.mod", "other.mod"}, dir.path);
  EXPECT_EQ(past.status, 1);
  for (const char* name : {"song.mod", "other.mod"}) {
    EXPECT_NE(past.err.find(std::string("skipped: ") + name +
                            ": the song ends at 0:01.9, before "
                            "the --seek point\n"),
              std::string::npos)
        << past.err;
  }
  EXPECT_NE(past.err.find("no module could be played"), std::string::npos) << past.err;
  const auto start = RunPlay({"song.mod", "--start", "5"}, dir.path);
  EXPECT_EQ(start.status, 1);
  EXPECT_NE(start.err.find("--start 5: the song has 1 order position (0..0)"), std::string::npos)
      << start.err;
  const auto help = RunPlay({"--help"}, dir.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: trombulato-play MODULE... [options]")) << help.out;
}

}  // namespace
}  // namespace trombulato
