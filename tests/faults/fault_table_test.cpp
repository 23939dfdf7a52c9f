// The faults a user can meet, in one place. The first table: a damaged, missing or odd module
// file (a folder, a FIFO, a device, 2 GB), too little memory, a full card, a child that is missing
// or fails, an output that breaks, odd "ULTRASND" values. Each runs the launcher's whole sequence
// over the host's own DOS services (files on disk, children started by the host) in a fresh
// folder, with the emulated PC in virtual time. After each run nothing is held (the sanitizer
// suite adds the leak check at exit), the timer is the PC's own again and the output holds exactly
// the lines written.
//
// The second table needs the real process, the program trombulato itself: SIGINT, SIGTERM, SIGHUP
// and SIGQUIT at each stage (banner and load, the four-second wait, the child's run), SIGKILL, a
// child that ignores the first, a child that closes its standard output, standard output on a
// closed pipe or a full device, HOME and XDG_RUNTIME_DIR unset, no sound device.
//
// The third puts the launcher and trombulato-run on a terminal of their own: Ctrl-C, a hang-up,
// the terminal's modes after a child that a signal ended, Ctrl-Z with no shell to go back to.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher.h"
#include "loader/loader.h"
#include "platform/gf1/gf1.h"
#include "platform/host_console.h"
#include "platform/host_dos.h"
#include "platform/installed_pc.h"
#include "platform/pc.h"
#include "tests/support/module_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/terminal_run.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;

const std::string kBannerOut = "TRoMBuLaTo By QuiRKo\n";
const std::string kClosingOut =
    "organiza bazza lel\xC3\xB4v\xC3\xB6"
    "da demt\xC3\xB3!?\n\n";

// A short song that sounds from its first row: a looping sample on every channel.
ModuleBuilder Song(int highestPattern = 0) {
  std::vector<uint8_t> wave(512);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<uint8_t>(i % 32 < 16 ? 90 : 166);
  ModuleBuilder b("M.K.");
  b.Sample(1, wave, 64, 0, 256);
  b.Orders({0}).Order(1, static_cast<uint8_t>(highestPattern));
  for (int c = 0; c < 4; ++c) b.SetCell(0, 0, c, 1, 214 + 40 * c);
  return b;
}

enum class Output {
  kPipe,               // a pipe that the test reads afterwards
  kClosed,             // the reader is gone before the banner
  kClosedAfterBanner,  // the reader goes away while the child runs
  kFull,               // /dev/full from the start
  kFullAfterBanner,    // the output turns into /dev/full while the child runs
};

struct FaultCase {
  const char* name;
  std::function<void(const fs::path& folder)> prepare;  // writes data001.dat and data002.dat
  std::string ultrasnd = "-";                           // "-": not set
  uint32_t arenaBytes = HostDos::kDefaultArenaBytes;
  Output output = Output::kPipe;
  // What the user gets.
  uint16_t loadError = kLoadOk;
  bool sounds = true;     // the card was heard during the four seconds alone
  bool childRuns = true;  // the child's marker file exists afterwards
  int exitCode = 0;
  int writeError = 0;
  std::string out = kBannerOut + kClosingOut;
  const char* why = "";
};

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteChild(const fs::path& folder, const std::string& body, bool executable = true) {
  const fs::path child = folder / "data002.dat";
  std::ofstream(child) << "#!/bin/sh\necho ran > ran\n" << body << "\n";
  fs::permissions(child, executable ? fs::perms(0755) : fs::perms(0644));
}

// Module and a child that ends well, then whatever the case changes.
std::function<void(const fs::path&)> With(std::vector<uint8_t> module,
                                          std::function<void(const fs::path&)> more = {}) {
  return [module, more](const fs::path& folder) {
    WriteFile(folder / "data001.dat", module);
    WriteChild(folder, "exit 0");
    if (more) more(folder);
  };
}

std::function<void(const fs::path&)> WithChild(const std::string& body, bool executable = true) {
  return With(Song().Build(),
              [body, executable](const fs::path& f) { WriteChild(f, body, executable); });
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// Seventeen samples of the longest length fill more than the card's 1 MB.
std::vector<uint8_t> CardFillingModule() {
  ModuleBuilder b = Song();
  for (int n = 2; n <= 18; ++n) b.Sample(n, std::vector<uint8_t>(65534, uint8_t(n)));
  return b.Build();
}

// The console of the program, in front of the output: lines as the host writes them, the wait
// in virtual time. It can break the output after the banner, as a reader that goes away would.
class TestConsole : public Console {
 public:
  TestConsole(EmulatedPc& pc, int fd, std::function<void()> afterFirstLine)
      : pc_(pc), host_(fd), afterFirstLine_(std::move(afterFirstLine)) {}
  int WriteLine(std::string_view text) override {
    const int error = host_.WriteLine(text);
    if (lines_++ == 0 && afterFirstLine_) afterFirstLine_();
    return error;
  }
  int WriteLineEnd() override { return host_.WriteLineEnd(); }
  void ClearScreen() override { host_.ClearScreen(); }
  void Wait(uint32_t ms) override { pc_.RunMs(ms); }

 private:
  EmulatedPc& pc_;
  HostConsole host_;
  std::function<void()> afterFirstLine_;
  int lines_ = 0;
};

struct Folder {
  Folder() {
    char name[] = "/tmp/trombulato-faults-XXXXXX";
    path = mkdtemp(name);
    previous = fs::current_path();
    fs::current_path(path);  // the child is looked up in the current folder
  }
  ~Folder() {
    fs::current_path(previous);
    std::error_code ignored;
    fs::permissions(path / "data001.dat", fs::perms(0644), ignored);
    fs::remove_all(path, ignored);
  }
  fs::path path;
  fs::path previous;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

void RunCase(const FaultCase& c) {
  SCOPED_TRACE(std::string(c.name) + ": " + c.why);
  Folder folder;
  c.prepare(folder.path);

  HostDos dos(c.arenaBytes);
  if (c.ultrasnd == "-") {
    dos.UnsetEnv("ULTRASND");
  } else {
    dos.SetEnv("ULTRASND", c.ultrasnd);
  }
  EmulatedPc pc;
  const InterruptVector biosTimer = pc.GetVector(kTimerVector);
  Gf1Card card(InstalledCardPort(dos.GetEnv("ULTRASND").view()));
  card.MapOn(pc.bus());
  pc.AttachAudio(&card);
  int peak = 0;
  pc.SetFrameSink([&peak](const int16_t* stereo, size_t frames, unsigned) {
    for (size_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::abs(int{stereo[i]}));
  });

  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int fullFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fullFd, 0);
  int outFd = pipeEnds[1];
  if (c.output == Output::kClosed) close(pipeEnds[0]), pipeEnds[0] = -1;
  if (c.output == Output::kFull) outFd = fullFd;
  std::function<void()> afterBanner;
  if (c.output == Output::kClosedAfterBanner) {
    afterBanner = [&] { close(pipeEnds[0]), pipeEnds[0] = -1; };
  }
  if (c.output == Output::kFullAfterBanner) afterBanner = [&] { dup2(fullFd, pipeEnds[1]); };

  TestConsole console(pc, outFd, afterBanner);
  PlayerControl control(pc.bus(), pc, dos);
  const LauncherExit exit = RunLauncher(control, console, dos);
  close(pipeEnds[1]);
  close(fullFd);
  const std::string out = pipeEnds[0] >= 0 ? ReadAll(pipeEnds[0]) : "";
  if (pipeEnds[0] >= 0) close(pipeEnds[0]);

  EXPECT_EQ(exit.exitCode, c.exitCode);
  EXPECT_EQ(exit.writeError, c.writeError);
  if (c.output == Output::kPipe || c.output == Output::kClosedAfterBanner ||
      c.output == Output::kFullAfterBanner) {
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(control.player.state.loadError, c.loadError);
  EXPECT_EQ(peak > 1000, c.sounds) << "peak " << peak;
  EXPECT_EQ(fs::exists(folder.path / "ran"), c.childRuns);
  // Restored and released, whatever happened.
  EXPECT_FALSE(control.playing);
  EXPECT_FALSE(control.moduleLoaded);
  EXPECT_EQ(dos.openFiles(), 0u);
  EXPECT_EQ(dos.blocksHeld(), 0u);
  EXPECT_EQ(dos.largestFreeParagraphs(), dos.arenaParagraphs());
  EXPECT_TRUE(pc.GetVector(kTimerVector) == biosTimer);
  EXPECT_EQ(pc.timerDivisor(), 65536u);
  // The PC's own timer runs on at its rate: one call a timer period.
  const uint64_t calls = pc.biosHandlerCalls();
  pc.RunMs(1000);
  EXPECT_NEAR(double(pc.biosHandlerCalls() - calls), 18.2, 1.0);
}

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, EndsAsTheUserExpects) {
  const FaultCase& c = GetParam();
  if (std::string(c.name) == "module_unreadable" && geteuid() == 0) {
    GTEST_SKIP() << "root reads a file without read permission; the folder row covers this";
  }
  RunCase(c);
}

const std::vector<uint8_t> kSong = Song().Build();
const std::vector<uint8_t> kFortyPatterns = Song(39).Build();  // 40 KB of patterns

const FaultCase kCases[] = {
    // The module file.
    {.name = "module_missing",
     .prepare = [](const fs::path& f) { WriteChild(f, "exit 0"); },
     .loadError = kLoadOpenFailed,
     .sounds = false,
     .why = "no module: no music, the child still runs, exit 0"},
    {.name = "module_unreadable",
     .prepare = With(
         kSong, [](const fs::path& f) { fs::permissions(f / "data001.dat", fs::perms::none); }),
     .loadError = kLoadOpenFailed,
     .sounds = false,
     .why = "a file that cannot be opened is a missing module"},
    {.name = "module_is_a_folder",
     .prepare =
         [](const fs::path& f) {
           fs::create_directory(f / "data001.dat");
           WriteChild(f, "exit 0");
         },
     .loadError = kLoadOpenFailed,
     .sounds = false,
     .why = "a folder opens on the host but is no file"},
    {.name = "module_is_a_fifo",
     .prepare =
         [](const fs::path& f) {
           mkfifo((f / "data001.dat").c_str(), 0644);
           WriteChild(f, "exit 0");
         },
     .loadError = kLoadOpenFailed,
     .sounds = false,
     .why = "opened, a FIFO would wait for a writer: a file that cannot be opened"},
    {.name = "module_is_a_device",
     .prepare =
         [](const fs::path& f) {
           fs::create_symlink("/dev/zero", f / "data001.dat");
           WriteChild(f, "exit 0");
         },
     .loadError = kLoadOpenFailed,
     .sounds = false,
     .why = "a device (here through a link) is no file either"},
    {.name = "module_in_a_2_gb_sparse_file",
     .prepare = With(
         kSong, [](const fs::path& f) { fs::resize_file(f / "data001.dat", uint64_t{2} << 30); }),
     .why = "only what the header names is read of a file of 2 GB"},
    {.name = "module_empty",
     .prepare = With({}),
     .loadError = kLoadIncomplete,
     .sounds = false,
     .why = "nothing to play is refused, not played"},
    {.name = "module_one_byte",
     .prepare = With({0x4D}),
     .loadError = kLoadIncomplete,
     .sounds = false,
     .why = "shorter than any header"},
    {.name = "module_599_bytes",
     .prepare = With(Cut(kSong, 599)),
     .loadError = kLoadIncomplete,
     .sounds = false,
     .why = "one byte short of the 15-sample header"},
    {.name = "module_header_only",
     .prepare = With(Cut(kSong, ModuleBuilder::kHeader31)),
     .loadError = kLoadIncomplete,
     .sounds = false,
     .why = "no pattern data at all"},
    {.name = "module_patterns_cut",
     .prepare = With(Cut(kSong, ModuleBuilder::kHeader31 + 1024 - 1)),
     .loadError = kLoadIncomplete,
     .sounds = false,
     .why = "the pattern ends a byte early"},
    {.name = "module_samples_cut",
     .prepare = With(Cut(kSong, ModuleBuilder::kHeader31 + 1024 + 300)),
     .why = "the sample's first 300 bytes play, the rest is silence"},
    // Memory.
    {.name = "memory_short_of_patterns",
     .prepare = With(kFortyPatterns),
     .arenaBytes = 32 * 1024,
     .loadError = kLoadOutOfMemory,
     .sounds = false,
     .why = "40 KB of patterns in 32 KB of memory"},
    {.name = "memory_short_of_scratch",
     .prepare = With(kFortyPatterns),
     .arenaBytes = 96 * 1024,
     .loadError = kLoadOutOfMemory,
     .sounds = false,
     .why = "the patterns fit, the 64 KB scratch block does not; the patterns are given back"},
    {.name = "memory_just_the_patterns",
     .prepare = With(Song(63).Build()),
     .arenaBytes = 64 * 1024,
     .loadError = kLoadOutOfMemory,
     .sounds = false,
     .why =
         "64 KB of patterns fill the whole 64 KB: read to the arena's last byte, then no scratch"},
    {.name = "card_memory_full",
     .prepare = With(CardFillingModule()),
     .why = "the samples that fit play; the one past the card's end is left out"},
    // The child.
    {.name = "child_missing",
     .prepare = [](const fs::path& f) { WriteFile(f / "data001.dat", kSong); },
     .childRuns = false,
     .why = "the music stops after the four seconds, exit 0"},
    {.name = "child_not_executable",
     .prepare = WithChild("exit 0", false),
     .childRuns = false,
     .why = "cannot be started: as if missing"},
    {.name = "child_killed", .prepare = WithChild("kill -9 $$"), .why = "its end is not looked at"},
    {.name = "child_exits_3",
     .prepare = WithChild("exit 3"),
     .why = "its exit code is not passed on"},
    // The output.
    {.name = "output_closed",
     .prepare = With(kSong),
     .output = Output::kClosed,
     .sounds = false,
     .childRuns = false,
     .exitCode = EPIPE,
     .writeError = EPIPE,
     .out = "",
     .why = "the banner fails: end at once, before any music"},
    {.name = "output_full",
     .prepare = With(kSong),
     .output = Output::kFull,
     .sounds = false,
     .childRuns = false,
     .exitCode = ENOSPC,
     .writeError = ENOSPC,
     .out = "",
     .why = "the banner fails on a full device"},
    {.name = "output_closed_for_closing_line",
     .prepare = With(kSong),
     .output = Output::kClosedAfterBanner,
     .exitCode = EPIPE,
     .writeError = EPIPE,
     .out = "",
     .why = "the closing line fails after the music has stopped"},
    {.name = "output_full_for_closing_line",
     .prepare = With(kSong),
     .output = Output::kFullAfterBanner,
     .exitCode = ENOSPC,
     .writeError = ENOSPC,
     .out = kBannerOut,
     .why = "the closing line fails after the music has stopped"},
    // "ULTRASND".
    {.name = "ultrasnd_240",
     .prepare = With(kSong),
     .ultrasnd = "240,3,3,5,5",
     .why = "the card at the port named"},
    {.name = "ultrasnd_empty", .prepare = With(kSong), .ultrasnd = "", .why = "the default port"},
    {.name = "ultrasnd_short",
     .prepare = With(kSong),
     .ultrasnd = "26",
     .why = "too short: the default port"},
    {.name = "ultrasnd_no_comma",
     .prepare = With(kSong),
     .ultrasnd = "0x240,1",
     .why = "no comma fourth: the default port"},
    {.name = "ultrasnd_long",
     .prepare = With(kSong),
     .ultrasnd = "220," + std::string(400, '9'),
     .why = "only the first 255 characters count"},
    {.name = "ultrasnd_letter",
     .prepare = With(kSong),
     .ultrasnd = "2x0,1",
     .sounds = false,
     .why = "a port with no card: silence, nothing else"},
    {.name = "ultrasnd_byte_ff",
     .prepare = With(kSong),
     .ultrasnd = "2\xFF"
                 "0,",
     .sounds = false,
     .why = "a port with no card: silence"},
    // Second characters whose port would put the card's windows on the PC's own timer or
    // interrupt controller: such a port is no card port, and the default one is taken.
    {.name = "ultrasnd_on_the_timer",
     .prepare = With(kSong),
     .ultrasnd = "2\x14"
                 "0,1",
     .why = "0x040: the card's ports would be the timer's"},
    {.name = "ultrasnd_on_the_timer_mode",
     .prepare = With(kSong),
     .ultrasnd = "2\x04"
                 "0,1",
     .why = "0xFF40: the register select would be the timer's mode port"},
    {.name = "ultrasnd_on_the_controller",
     .prepare = With(kSong),
     .ultrasnd = "2\x12"
                 "0,1",
     .why = "0x020: the card's mix control would be the interrupt controller's command port"},
};

// Test listings name a case by its row name, not by its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// The program as a process. A case names when its signal comes and what the program then gives.
enum class Stage {
  kNone,
  kBanner,  // standard output is a full pipe: the banner's write waits until the test reads it
  kWait,    // a second into the four seconds alone
  kChild,   // once the child has started
};

enum class ProcessOutput { kFile, kFullPipe, kClosedPipe, kFullDevice };

struct ProcessCase {
  const char* name;
  Stage stage;
  int signal = 0;
  const char* child = "exec sleep 30";  // the child's body after it notes its process number
  int second = 0;                       // a second signal a second after the first
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "HOME=/tmp", "XDG_RUNTIME_DIR=/tmp"};
  ProcessOutput output = ProcessOutput::kFile;
  // What the user gets.
  int exitCode = 0;
  bool childStarts = false;
  std::string out = kBannerOut + kClosingOut;
  std::string errHas = "";  // "": nothing on standard error
  double mostSeconds = 10;  // from the signal (or from the start, without one) to the end
  const char* why = "";
  bool nohup = false;  // started by nohup: SIGHUP ignored from the start
};

const std::string kLauncher = TROMBULATO_BINARY_DIR "/launcher/trombulato";
constexpr double kPatience = 20;  // for a stage to come, on a loaded machine

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A pipe whose buffer is full: the next write to it waits until the other end is read.
bool FillPipe(int ends[2]) {
  if (pipe(ends) != 0) return false;
  const int flags = fcntl(ends[1], F_GETFL);
  fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(ends[1], block.data(), block.size()) > 0) {
  }
  fcntl(ends[1], F_SETFL, flags);  // the program's writes block again
  return true;
}

class ProcessFaults : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessFaults, EndAsTheUserExpects) {
  const ProcessCase& c = GetParam();
  SCOPED_TRACE(std::string(c.name) + ": " + c.why);
  Folder folder;
  WriteFile(folder.path / "data001.dat", kSong);
  WriteChild(folder.path, std::string("echo $$ > child.pid\n") + c.child);
  std::vector<std::string> env = c.env;
  env.push_back("PATH=/usr/bin:/bin");

  int ends[2] = {-1, -1};
  int outFd = -1;
  if (c.output == ProcessOutput::kFullPipe) {
    ASSERT_TRUE(FillPipe(ends));
    outFd = ends[1];
  } else if (c.output == ProcessOutput::kClosedPipe) {
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    ends[0] = -1;
    outFd = ends[1];
  } else if (c.output == ProcessOutput::kFullDevice) {
    outFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  testing::ProgramRun run(
      c.nohup ? "/usr/bin/nohup" : kLauncher, folder.path, env, outFd,
      c.nohup ? std::vector<std::string>{kLauncher} : std::vector<std::string>{});
  if (outFd >= 0) close(outFd);  // the program holds its own copy
  ASSERT_TRUE(run.started());

  const fs::path childPid = folder.path / "child.pid";
  const auto handlers = [&] { return run.Catches(SIGTERM); };
  switch (c.stage) {
    case Stage::kNone: break;
    case Stage::kBanner: ASSERT_TRUE(testing::WaitUntil(handlers, kPatience)); break;
    case Stage::kWait:
      ASSERT_TRUE(testing::WaitUntil([&] { return !run.out().empty(); }, kPatience));
      std::this_thread::sleep_for(std::chrono::seconds(1));
      break;
    case Stage::kChild:
      ASSERT_TRUE(testing::WaitUntil([&] { return !ReadFile(childPid).empty(); }, kPatience));
      break;
  }
  const double signalledAt = run.seconds();
  if (c.signal != 0) run.Signal(c.signal);
  if (c.second != 0) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.Signal(c.second);
  }
  std::string piped;
  if (c.output == ProcessOutput::kFullPipe) {
    // Read all: the filler, then what the program writes until it ends.
    const std::string everything = [&] {
      std::string text;
      char buffer[4096];
      ssize_t n = 0;
      while ((n = read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
      return text;
    }();
    piped = everything.substr(everything.find_first_not_of('x'));
    close(ends[0]);
  }
  const int exitCode = run.Wait(c.mostSeconds + kPatience);

  EXPECT_EQ(exitCode, c.exitCode) << run.err();
  EXPECT_LE(run.seconds() - signalledAt, c.mostSeconds);
  if (c.output == ProcessOutput::kFile) {
    EXPECT_EQ(run.out(), c.out);
  } else if (c.output == ProcessOutput::kFullPipe) {
    EXPECT_EQ(piped, c.out);
  }
  if (c.errHas.empty()) {
    EXPECT_EQ(run.err(), "");
  } else {
    EXPECT_NE(run.err().find(c.errHas), std::string::npos) << run.err();
  }
  const std::string child = ReadFile(childPid);
  EXPECT_EQ(!child.empty(), c.childStarts);
  // No child outlives the program (one killed with it may take the system a moment).
  if (!child.empty()) {
    EXPECT_TRUE(
        testing::WaitUntil([&] { return !testing::ProcessRuns(std::stoi(child)); }, kPatience))
        << "the child runs on";
  }
}

const std::vector<std::string> kNoDevice = {"SDL_AUDIODRIVER=no-such-driver", "HOME=/tmp",
                                            "XDG_RUNTIME_DIR=/tmp"};
const std::string kBannerOnly = kBannerOut;

const ProcessCase kProcessCases[] = {
    // A stop signal at each stage: the wait ends early or the child gets the signal and is
    // awaited, then the program closes as always and ends with 128 + the signal's number.
    {"sigint_in_banner",
     Stage::kBanner,
     SIGINT,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFullPipe,
     130,
     false,
     kBannerOut + kClosingOut,
     "",
     3,
     "the banner waits for its reader: no wait and no child after it"},
    {"sigterm_in_banner",
     Stage::kBanner,
     SIGTERM,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFullPipe,
     143,
     false,
     kBannerOut + kClosingOut,
     "",
     3,
     ""},
    {"sighup_in_banner",
     Stage::kBanner,
     SIGHUP,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFullPipe,
     129,
     false,
     kBannerOut + kClosingOut,
     "",
     3,
     ""},
    {"sigint_in_wait",
     Stage::kWait,
     SIGINT,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     130,
     false,
     kBannerOut + kClosingOut,
     "",
     2,
     "the wait ends early, the child is not started"},
    {"sigterm_in_wait",
     Stage::kWait,
     SIGTERM,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     143,
     false,
     kBannerOut + kClosingOut,
     "",
     2,
     ""},
    {"sighup_in_wait",
     Stage::kWait,
     SIGHUP,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     129,
     false,
     kBannerOut + kClosingOut,
     "",
     2,
     ""},
    {"sigint_in_child",
     Stage::kChild,
     SIGINT,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     130,
     true,
     kBannerOut + kClosingOut,
     "",
     10,
     "passed on to the child, which ends; then the closing steps"},
    {"sigterm_in_child",
     Stage::kChild,
     SIGTERM,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     143,
     true,
     kBannerOut + kClosingOut,
     "",
     10,
     ""},
    {"sighup_in_child",
     Stage::kChild,
     SIGHUP,
     "exec sleep 30",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     129,
     true,
     kBannerOut + kClosingOut,
     "",
     10,
     ""},
    {.name = "sigquit_in_wait",
     .stage = Stage::kWait,
     .signal = SIGQUIT,
     .env = {"SDL_AUDIODRIVER=dummy"},
     .exitCode = 128 + SIGQUIT,
     .mostSeconds = 2,
     .why = "Ctrl-\\ or kill -QUIT is a stop signal like the others, never a death"},
    {.name = "sigquit_in_child",
     .stage = Stage::kChild,
     .signal = SIGQUIT,
     .env = {"SDL_AUDIODRIVER=dummy"},
     .exitCode = 128 + SIGQUIT,
     .childStarts = true,
     .why = "passed on to the child, which ends by it; then the closing steps"},
    {.name = "sigkill_in_child",
     .stage = Stage::kChild,
     .signal = SIGKILL,
     .env = {"SDL_AUDIODRIVER=dummy"},
     .exitCode = -1,
     .childStarts = true,
     .out = kBannerOut,
     .why = "killed outright, the program passes nothing on: the system kills the child with it"},
    {"sigterm_in_child_without_device", Stage::kChild, SIGTERM, "exec sleep 30", 0, kNoDevice,
     ProcessOutput::kFile, 143, true, kBannerOut + kClosingOut, "", 10,
     "on the pacing clock the same: the signal neither kills the program nor is lost"},
    {"child_ignores_the_first_signal",
     Stage::kChild,
     SIGTERM,
     "trap '' TERM\nexec sleep 30",
     SIGTERM,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     143,
     true,
     kBannerOnly,
     "",
     10,
     "the program waits for the child; the second signal ends both at once"},
    {"sighup_under_nohup",
     Stage::kChild,
     SIGHUP,
     "exec sleep 2",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     0,
     true,
     kBannerOut + kClosingOut,
     "",
     10,
     "a signal ignored from the start stays ignored: the run goes on to its usual end",
     true},
    // The child and the output.
    {"child_closes_its_output",
     Stage::kNone,
     0,
     "exec >&-\nexit 0",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFile,
     0,
     true,
     kBannerOut + kClosingOut,
     "",
     15,
     "the child's copy of standard output is its own: the closing line still goes out"},
    {"output_closed_pipe",
     Stage::kNone,
     0,
     "exit 0",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kClosedPipe,
     EPIPE,
     false,
     "",
     "writing to the screen failed",
     10,
     "the banner fails with EPIPE, not by SIGPIPE: exit 32, no music, no child"},
    {"output_full_device",
     Stage::kNone,
     0,
     "exit 0",
     0,
     {"SDL_AUDIODRIVER=dummy"},
     ProcessOutput::kFullDevice,
     ENOSPC,
     false,
     "",
     "writing to the screen failed",
     10,
     "the banner fails with ENOSPC: exit 28, no music, no child"},
    // The environment and the sound device.
    {"home_and_runtime_dir_unset",
     Stage::kNone,
     0,
     "exit 0",
     0,
     {},
     ProcessOutput::kFile,
     0,
     true,
     kBannerOut + kClosingOut,
     "",
     15,
     "whichever sound system answers without them, or none: the usual run, nothing on stderr"},
    {"no_sound_device", Stage::kNone, 0, "exit 0", 0, kNoDevice, ProcessOutput::kFile, 0, true,
     kBannerOut + kClosingOut, "", 15, "quietly on the pacing clock"},
};

void PrintTo(const ProcessCase& c, std::ostream* out) {
  *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Launcher, ProcessFaults, ::testing::ValuesIn(kProcessCases),
                         [](const ::testing::TestParamInfo<ProcessCase>& info) {
                           return std::string(info.param.name);
                         });

// The programs on a terminal of their own, as its session's leader (a terminal window that runs
// them, ssh -t, tmux new): what the terminal does reaches the child once, and the terminal's
// modes are given back. The launcher's child is data002.dat, the runner's the same script as its
// command; each notes its process number in child.pid once it is ready.
enum class OnTerminal {
  kCtrlC,    // typed: the terminal signals its whole foreground group
  kHangUp,   // the master side closed: the system signals only the session's leader
  kSigterm,  // to the program from outside
  kCtrlZ,    // typed, and Ctrl-C after it: the stop, then the child's own end
};

struct TerminalCase {
  const char* name;
  bool runner;  // trombulato-run with the script as its command, else the launcher
  OnTerminal action;
  const char* child;  // the script's body after its header
  int exitCode;
  const char* note = "";     // what the child's trap wrote into the file "note"
  bool closingLine = false;  // the launcher's closing line ends what the terminal showed
  double mostSeconds = 10;   // from the action to the note
  const char* why = "";
};

const std::string kRunner = TROMBULATO_BINARY_DIR "/tools/run/trombulato-run";
// A shell that is told of a signal only between its commands: a short sleep at a time.
constexpr char kTrapHangUp[] =
    "trap 'echo HUP > note; exit 3' HUP\necho $$ > child.pid\nwhile :; do sleep 0.05; done";

class TerminalFaults : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalFaults, EndAsTheUserExpects) {
  const TerminalCase& c = GetParam();
  SCOPED_TRACE(std::string(c.name) + ": " + c.why);
  Folder folder;
  WriteFile(folder.path / "data001.dat", kSong);
  WriteChild(folder.path, c.child);
  fs::create_directory(folder.path / "runtime");
  const std::vector<std::string> args =
      c.runner ? std::vector<std::string>{"data001.dat", "--", "./data002.dat"}
               : std::vector<std::string>{};
  testing::TerminalRun run(
      c.runner ? kRunner : kLauncher, folder.path, args,
      {"SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + (folder.path / "runtime").string()});
  ASSERT_TRUE(run.started());
  const fs::path childPid = folder.path / "child.pid";
  ASSERT_TRUE(testing::WaitUntil([&] { return !ReadFile(childPid).empty(); }, kPatience));
  const pid_t child = std::stoi(ReadFile(childPid));
  const auto actedAt = std::chrono::steady_clock::now();
  switch (c.action) {
    case OnTerminal::kCtrlC: ASSERT_TRUE(run.Type("\x03")); break;
    case OnTerminal::kHangUp: run.HangUp(); break;
    case OnTerminal::kSigterm: run.Signal(SIGTERM); break;
    case OnTerminal::kCtrlZ: ASSERT_TRUE(run.Type("\x1a\x03")); break;
  }
  if (*c.note != '\0') {
    const fs::path note = folder.path / "note";
    EXPECT_TRUE(testing::WaitUntil([&] { return ReadFile(note) == c.note; }, kPatience))
        << ReadFile(note);
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - actedAt).count(),
              c.mostSeconds);
  }
  EXPECT_EQ(run.Wait(), c.exitCode) << run.output();
  EXPECT_FALSE(run.endedBySignal());
  if (c.closingLine) {
    EXPECT_TRUE(
        run.output().ends_with("organiza bazza lel\xC3\xB4v\xC3\xB6"
                               "da demt\xC3\xB3!?\r\n\r\n"))
        << run.output();
  }
  if (c.action != OnTerminal::kHangUp) {  // a terminal hung up has no modes to read
    EXPECT_EQ(run.LocalModes() & (ECHO | ICANON), tcflag_t{ECHO | ICANON});
  }
  EXPECT_TRUE(testing::WaitUntil([&] { return !testing::ProcessRuns(child); }, kPatience))
      << "the child runs on";
  EXPECT_TRUE(fs::is_empty(folder.path / "runtime"));
}

const TerminalCase kTerminalCases[] = {
    {.name = "launcher_ctrl_c",
     .runner = false,
     .action = OnTerminal::kCtrlC,
     .child = "echo $$ > child.pid\nexec sleep 30",
     .exitCode = 128 + SIGINT,
     .closingLine = true,
     .why = "the key reached the child with the program: not sent again, awaited, closed"},
    {.name = "launcher_hang_up",
     .runner = false,
     .action = OnTerminal::kHangUp,
     .child = kTrapHangUp,
     .exitCode = 128 + SIGHUP,
     .note = "HUP\n",
     .mostSeconds = 5,
     .why = "only the leader hears the hang-up: it passes it on, and the child ends by its trap"},
    {.name = "launcher_modes_after_a_killed_child",
     .runner = false,
     .action = OnTerminal::kSigterm,
     .child = "stty raw -echo\necho $$ > child.pid\nexec sleep 30",
     .exitCode = 128 + SIGTERM,
     .closingLine = true,
     .why = "the child had no chance to undo its stty: the modes are put back before the "
            "closing line (which a raw terminal would show without its carriage returns)"},
    {.name = "runner_modes_after_a_killed_command",
     .runner = true,
     .action = OnTerminal::kSigterm,
     .child = "stty raw -echo\necho $$ > child.pid\nexec sleep 30",
     .exitCode = 128 + SIGTERM,
     .why = "the same for the runner"},
    {.name = "runner_ctrl_z_with_no_shell_to_go_back_to",
     .runner = true,
     .action = OnTerminal::kCtrlZ,
     // Waiting in a builtin: a shell stopped while it starts a program (a vfork not yet
     // exec'ed) cannot report its stop, to this run or to any shell.
     .child = "trap 'echo INT > note; exit 4' INT\necho $$ > child.pid\nread line",
     .exitCode = 4,
     .note = "INT\n",
     .why = "the command's group stops; the runner, whose own stop nobody could end, lets it go "
            "on, and the next key reaches it"},
    {.name = "runner_hang_up",
     .runner = true,
     .action = OnTerminal::kHangUp,
     .child = kTrapHangUp,
     .exitCode = 3,
     .note = "HUP\n",
     .mostSeconds = 5,
     .why = "the same for the runner, which ends with its command's status"},
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(OnATerminal, TerminalFaults, ::testing::ValuesIn(kTerminalCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name);
                         });

// Every program's help and version, and the runner's banner, on an output that cannot take them:
// the code each program gives for a failed output, and why on standard error.
struct OutputCase {
  const char* name;
  const char* program;  // under the build folder
  std::vector<std::string> args;
  ProcessOutput output;  // kFullDevice or kClosedPipe
  int exitCode;
  const char* errHas;
};

class OutputFaults : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFaults, SayWhyAndNeverExitZero) {
  const OutputCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Folder folder;
  WriteFile(folder.path / "data001.dat", kSong);
  int ends[2] = {-1, -1};
  int outFd = -1;
  if (c.output == ProcessOutput::kClosedPipe) {
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    outFd = ends[1];
  } else {
    outFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  testing::ProgramRun run(
      std::string(TROMBULATO_BINARY_DIR "/") + c.program, folder.path,
      {"SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + folder.path.string()},
      outFd, c.args);
  close(outFd);
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Wait(kPatience), c.exitCode) << run.err();
  EXPECT_NE(run.err().find(c.errHas), std::string::npos) << run.err();
  EXPECT_FALSE(fs::exists(folder.path / "ran"));  // the runner's command never started
}

constexpr char kFullDevice[] = "No space left on device";
constexpr char kBrokenPipe[] = "Broken pipe";

const OutputCase kOutputCases[] = {
    {"launcher_help",
     "launcher/trombulato",
     {"--help"},
     ProcessOutput::kFullDevice,
     ENOSPC,
     "trombulato: writing to the screen failed: No space left on device (error 28)"},
    {"launcher_version",
     "launcher/trombulato",
     {"--version"},
     ProcessOutput::kFullDevice,
     ENOSPC,
     kFullDevice},
    {"launcher_help_to_a_closed_pipe",
     "launcher/trombulato",
     {"--help"},
     ProcessOutput::kClosedPipe,
     EPIPE,
     kBrokenPipe},
    {"render_help",
     "tools/render/trombulato-render",
     {"--help"},
     ProcessOutput::kFullDevice,
     1,
     "trombulato-render: standard output: No space left on device"},
    {"render_version",
     "tools/render/trombulato-render",
     {"--version"},
     ProcessOutput::kFullDevice,
     1,
     kFullDevice},
    {"render_help_to_a_closed_pipe",
     "tools/render/trombulato-render",
     {"--help"},
     ProcessOutput::kClosedPipe,
     1,
     kBrokenPipe},
    {"play_help",
     "tools/play/trombulato-play",
     {"--help"},
     ProcessOutput::kFullDevice,
     1,
     kFullDevice},
    {"play_version",
     "tools/play/trombulato-play",
     {"--version"},
     ProcessOutput::kFullDevice,
     1,
     kFullDevice},
    {"run_help",
     "tools/run/trombulato-run",
     {"--help"},
     ProcessOutput::kFullDevice,
     1,
     kFullDevice},
    {"run_version",
     "tools/run/trombulato-run",
     {"--version"},
     ProcessOutput::kFullDevice,
     1,
     kFullDevice},
    {"run_banner",
     "tools/run/trombulato-run",
     {"--banner", "data001.dat", "--", "touch", "ran"},
     ProcessOutput::kFullDevice,
     1,
     "trombulato-run: standard output: No space left on device"},
    {"run_banner_to_a_closed_pipe",
     "tools/run/trombulato-run",
     {"--banner", "data001.dat", "--", "touch", "ran"},
     ProcessOutput::kClosedPipe,
     1,
     kBrokenPipe},
    {"ctl_help",
     "tools/ctl/trombulato-ctl",
     {"--help"},
     ProcessOutput::kFullDevice,
     2,
     "trombulato-ctl: standard output: No space left on device"},
    {"ctl_version",
     "tools/ctl/trombulato-ctl",
     {"--version"},
     ProcessOutput::kFullDevice,
     2,
     kFullDevice},
    {"make_demo_help",
     "tools/make-demo/trombulato-make-demo",
     {"--help"},
     ProcessOutput::kFullDevice,
     1,
     kFullDevice},
    {"make_demo_version",
     "tools/make-demo/trombulato-make-demo",
     {"--version"},
     ProcessOutput::kFullDevice,
     1,
     kFullDevice},
};

void PrintTo(const OutputCase& c, std::ostream* out) {
  *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(HelpAndVersion, OutputFaults, ::testing::ValuesIn(kOutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                           return std::string(info.param.name);
                         });

// The runner's control socket with clients that hold connections and send nothing (or begin a
// line and never end it), more than it has slots for: trombulato-ctl status still answers within
// its patience. Beside them, a listener that takes no connection: trombulato-ctl gives up within
// its patience instead of waiting in connect() for ever.
struct SocketCase {
  const char* name;
  int idleClients;        // connections the test opens and leaves open
  const char* idleSends;  // what each of them sends first ("" nothing)
  bool deafListener;      // ask a socket of the test's own, whose queue is full, instead
  int exitCode;
  const char* outHas;  // in trombulato-ctl's output
  const char* errHas;  // in its standard error
  const char* why;
};

const std::string kCtl = TROMBULATO_BINARY_DIR "/tools/ctl/trombulato-ctl";
constexpr double kCtlPatience = 10;  // trombulato-ctl's own, for the whole exchange

// A Unix stream socket at `path`, connected (or listening with `backlog`); -1 when it cannot be.
int UnixSocket(const fs::path& path, bool listening, int backlog = 0) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (listening ? 0 : SOCK_NONBLOCK), 0);
  const auto* a = reinterpret_cast<const sockaddr*>(&address);
  const bool ok = listening ? bind(fd, a, sizeof address) == 0 && listen(fd, backlog) == 0
                            : connect(fd, a, sizeof address) == 0;
  if (ok) return fd;
  close(fd);
  return -1;
}

class SocketFaults : public ::testing::TestWithParam<SocketCase> {};

TEST_P(SocketFaults, AWellBehavedClientIsAnsweredWithinItsPatience) {
  const SocketCase& c = GetParam();
  SCOPED_TRACE(std::string(c.name) + ": " + c.why);
  Folder folder;
  WriteFile(folder.path / "data001.dat", kSong);
  const std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin",
                                        "XDG_RUNTIME_DIR=" + folder.path.string()};
  std::optional<testing::ProgramRun> runner;
  std::vector<int> held;
  fs::path socketPath = folder.path / "deaf";
  if (c.deafListener) {
    held.push_back(UnixSocket(socketPath, true, 0));
    held.push_back(UnixSocket(socketPath, false));  // the one place in its queue
    ASSERT_GE(held.back(), 0);
  } else {
    runner.emplace(kRunner, folder.path, env, -1,
                   std::vector<std::string>{"data001.dat", "--", "sh", "-c",
                                            "echo \"$TROMBULATO_SOCKET\" > socket; exec sleep 60"});
    ASSERT_TRUE(testing::WaitUntil([&] { return ReadFile(folder.path / "socket").ends_with("\n"); },
                                   kPatience));
    const std::string line = ReadFile(folder.path / "socket");
    socketPath = line.substr(0, line.size() - 1);
    for (int i = 0; i < c.idleClients; ++i) {
      int fd = -1;
      // A queue that is full refuses at once: the runner takes the next one soon.
      ASSERT_TRUE(
          testing::WaitUntil([&] { return (fd = UnixSocket(socketPath, false)) >= 0; }, kPatience));
      if (*c.idleSends != '\0') {
        EXPECT_EQ(send(fd, c.idleSends, std::strlen(c.idleSends), MSG_NOSIGNAL),
                  ssize_t(std::strlen(c.idleSends)));
      }
      held.push_back(fd);
    }
  }
  std::vector<std::string> ctlEnv = env;
  ctlEnv.push_back("TROMBULATO_SOCKET=" + socketPath.string());
  fs::create_directory(folder.path / "ctl");
  testing::ProgramRun ctl(kCtl, folder.path / "ctl", ctlEnv, -1, {"status"});
  ASSERT_TRUE(ctl.started());
  EXPECT_EQ(ctl.Wait(kCtlPatience + kPatience), c.exitCode) << ctl.err();
  EXPECT_LE(ctl.seconds(), kCtlPatience + 5);
  EXPECT_NE(ctl.out().find(c.outHas), std::string::npos) << ctl.out();
  EXPECT_NE(ctl.err().find(c.errHas), std::string::npos) << ctl.err();
  for (int fd : held) close(fd);
  if (runner) {
    runner->Signal(SIGTERM);
    EXPECT_EQ(runner->Wait(kPatience), 128 + SIGTERM) << runner->err();
  }
}

const SocketCase kSocketCases[] = {
    {"sixty_silent_clients", 60, "", false, 0, "ms=", "",
     "32 slots, a full listen queue behind them once: the silent longest make room"},
    {"sixty_clients_with_a_line_begun", 60, "sta", false, 0, "ms=", "",
     "a line that never ends holds a slot no longer than silence does"},
    {"a_listener_that_takes_no_connection", 0, "", true, 2, "",
     "took no connection within 10 seconds",
     "the patience covers connect(): a full queue is asked again until it runs out"},
};

void PrintTo(const SocketCase& c, std::ostream* out) {
  *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(ControlSocket, SocketFaults, ::testing::ValuesIn(kSocketCases),
                         [](const ::testing::TestParamInfo<SocketCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace trombulato
