// trombulato-play as a process in a pseudo-terminal on SDL's dummy sound driver: it draws the
// channel lines, fires a sound effect on its key, pauses the machine's clock, and leaves on q,
// Ctrl-C, SIGTERM or SIGHUP (exit 0, or 128 + the signal's number) with the terminal as it found
// it.

// GCC 12 under the sanitizers reports std::function members inside <regex> itself as maybe
// uninitialized; nothing of this file is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using testing::kPlayProgram;
using testing::RunProgram;
using testing::TempFolder;

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);  // generous: a loaded machine is slow
constexpr size_t kOverlap = 4096;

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

// The monitor on the slave side of a fresh pseudo-terminal, as the session leader with it as its
// controlling terminal, so that Ctrl-C typed on the master reaches it as SIGINT.
class Monitor {
 public:
  Monitor(const fs::path& folder, const std::vector<std::string>& args) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slaveName = ptsname(master_);
    // Kept open here to read the terminal's modes while the monitor runs and after it ends.
    slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    ioctl(slave_, TIOCSWINSZ, &size);

    // Everything the child needs is made before the fork.
    std::vector<std::string> words = {kPlayProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "TERM=xterm", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = folder.string();

    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int tty = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      if (tty < 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  ~Monitor() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0 && slave_ >= 0; }
  void Signal(int signal) const { kill(pid_, signal); }

  // Reads what the monitor wrote until `pattern` matches the text received after `from` (an
  // offset in output()), or the patience runs out.
  bool WaitFor(const std::regex& pattern, size_t from = 0) {
    const auto deadline = Clock::now() + kPatience;
    // A view is about a kilobyte: text searched once needs no second look beyond that overlap.
    size_t start = std::min(from, output_.size());
    while (Clock::now() < deadline) {
      if (std::regex_search(output_.begin() + long(start), output_.end(), pattern)) return true;
      start = std::max(start, output_.size() > kOverlap ? output_.size() - kOverlap : 0);
      if (Drain(100) < 0) return false;
    }
    return false;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Waits for the end of the process; its exit code, or -1.
  int Wait() {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        while (Drain(0) > 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      Drain(50);
    }
    return -1;
  }

  // The terminal's local modes (echo, canonical input) as the monitor left or set them.
  tcflag_t LocalModes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

  const std::string& output() const { return output_; }

 private:
  // One read of whatever is waiting (up to `timeoutMs`): the bytes read, 0 when nothing came,
  // -1 once nothing more can come.
  ssize_t Drain(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return 0;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return -1;
    output_.append(buffer, size_t(n));
    return n;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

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
  Monitor m(dir.path, {"song.mod", "--effects", "fx"});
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
  m.Type("1");
  EXPECT_TRUE(m.WaitFor(std::regex("fired 1 beep\\.wav"), mark)) << m.output().substr(mark);
  // A key without an effect changes nothing.
  m.Type("7");

  // Paused, the clock stands: the playing time drawn stays put over several views.
  mark = m.output().size();
  m.Type(" ");
  ASSERT_TRUE(m.WaitFor(std::regex(R"(time \S+ .*\[paused\])"), mark));
  const std::string pausedAt = LastTime(m.output());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  mark = m.output().size();
  ASSERT_TRUE(m.WaitFor(std::regex(R"(\[paused\])"), mark));
  EXPECT_EQ(LastTime(m.output()), pausedAt);
  m.Type(" ");
  mark = m.output().size();
  EXPECT_TRUE(m.WaitFor(std::regex(R"(time \S+ +pos +\d+ +row +\d+ +speed +\d+\x1b\[K)"), mark));

  if (GetParam().signal != 0) {
    m.Signal(GetParam().signal);
  } else {
    m.Type(GetParam().keys);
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
