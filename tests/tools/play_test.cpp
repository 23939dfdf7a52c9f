// trombulato-play as a process in a pseudo-terminal on SDL's dummy sound driver: it draws the
// channel lines, fires a sound effect on its key, pauses the machine's clock, and leaves on q,
// Ctrl-C, SIGTERM or SIGHUP (exit 0, or 128 + the signal's number) with the terminal as it found
// it.

// GCC 12 under the sanitizers reports std::function members inside <regex> itself as maybe
// uninitialized; nothing of this file is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/support/terminal_run.h"
#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using testing::kPlayProgram;
using testing::RunProgram;
using testing::TempFolder;


void WriteModule(const fs::path& path) {
  std::vector<uint8_t> wave(64);
  for (size_t i = 2; i < wave.size(); ++i) wave[i] = i < 32 ? 0x60 : 0xA0;
  ModuleBuilder b;
  b.Sample(1, wave, 64, 0, 32).Orders({0});
  for (int row = 0; row < 64; row += 4) b.SetCell(0, row, 0, 1, 428, 0xC, 40);
  const std::vector<uint8_t> bytes = b.Build();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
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


// The last "time m:ss.mmm" drawn in the text.
std::string LastTime(const std::string& text) {
  const std::regex time(R"(time (\d+:\d\d\.\d\d\d))");
  std::string last;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), time); it != std::sregex_iterator();
       ++it) {
    last = (*it)[1];
  }
  return last;
}

struct QuitCase {
  const char* name;
  const char* keys;  // typed on the terminal
  int signal;        // or sent to the process
  int exitCode;
};

class MonitorSession : public ::testing::TestWithParam<QuitCase> {};

TEST_P(MonitorSession, DrawsChannelsFiresAnEffectPausesAndRestoresTheTerminal) {
  TempFolder dir;
  WriteModule(dir.path / "song.mod");
  fs::create_directory(dir.path / "fx");
  WriteBeep(dir.path / "fx" / "beep.wav");
  testing::TerminalRun m(kPlayProgram, dir.path, {"song.mod", "--effects", "fx"});
  ASSERT_TRUE(m.started());
  const tcflag_t before = m.LocalModes();
  ASSERT_TRUE(before & ICANON);

  // The channel lines of the four-channel song, channel 0 playing sample 1 at C-2 with its
  // volume command, and the effect listed.
  ASSERT_TRUE(m.WaitFor(std::regex(R"( c0  #+\.* +1  C-2   C28)"))) << m.output();
  EXPECT_TRUE(m.WaitFor(std::regex(R"( c3  \.{16} +0  ---)")));
  EXPECT_TRUE(m.WaitFor(std::regex("effects:  1 beep\\.wav")));
  // Keys come one by one, unechoed.
  EXPECT_FALSE(m.LocalModes() & ICANON);
  EXPECT_FALSE(m.LocalModes() & ECHO);

  size_t mark = m.output().size();
  ASSERT_TRUE(m.Type("1"));
  EXPECT_TRUE(m.WaitFor(std::regex("fired 1 beep\\.wav"), mark)) << m.output().substr(mark);
  // A key without an effect changes nothing.
  ASSERT_TRUE(m.Type("7"));

  // Paused, the clock stands: the playing time drawn stays put over several views.
  mark = m.output().size();
  ASSERT_TRUE(m.Type(" "));
  ASSERT_TRUE(m.WaitFor(std::regex(R"(time \S+ .*\[paused\])"), mark));
  const std::string pausedAt = LastTime(m.output());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  mark = m.output().size();
  ASSERT_TRUE(m.WaitFor(std::regex(R"(\[paused\])"), mark));
  EXPECT_EQ(LastTime(m.output()), pausedAt);
  ASSERT_TRUE(m.Type(" "));
  mark = m.output().size();
  EXPECT_TRUE(m.WaitFor(std::regex(R"(time \S+ +pos +\d+ +row +\d+ +speed +\d+\x1b\[K)"), mark));

  if (GetParam().signal != 0) {
    m.Signal(GetParam().signal);
  } else {
    ASSERT_TRUE(m.Type(GetParam().keys));
  }
  EXPECT_EQ(m.Wait(), GetParam().exitCode) << m.output();
  // Back on the main screen with the cursor shown, and the terminal's modes as before.
  EXPECT_TRUE(m.output().ends_with("\x1b[?25h\x1b[?1049l"))
      << m.output().substr(m.output().size() - 40);
  EXPECT_EQ(m.LocalModes(), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, MonitorSession,
                         // Shells take 128 + N for a program ended by signal N.
                         ::testing::Values(QuitCase{"Q", "q", 0, 0},
                                           QuitCase{"CtrlC", "\x03", 0, 128 + SIGINT},
                                           QuitCase{"SigTerm", "", SIGTERM, 128 + SIGTERM},
                                           QuitCase{"SigHup", "", SIGHUP, 128 + SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorCommandLine, FailuresBeforeTheTerminalIsTaken) {
  TempFolder dir;
  const auto missing = RunProgram(kPlayProgram, {"none.mod"}, dir.path);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot load none.mod: cannot open the file"), std::string::npos)
      << missing.err;
  EXPECT_EQ(missing.out, "");  // nothing drawn
  WriteModule(dir.path / "song.mod");
  const auto noFolder = RunProgram(kPlayProgram, {"song.mod", "--effects", "nowhere"}, dir.path);
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_NE(noFolder.err.find("nowhere"), std::string::npos) << noFolder.err;
  EXPECT_EQ(RunProgram(kPlayProgram, {}, dir.path).status, 2);
  EXPECT_EQ(RunProgram(kPlayProgram, {"song.mod", "--fast"}, dir.path).status, 2);
  const auto help = RunProgram(kPlayProgram, {"--help"}, dir.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: trombulato-play MODULE [--effects DIR]")) << help.out;
}

}  // namespace
}  // namespace trombulato
