#include "tests/support/dosbox_rig.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/program_run.h"

#ifndef TROMBULATO_DOS_DIR
#define TROMBULATO_DOS_DIR ""
#endif
#ifndef TROMBULATO_DOS_MISSING
#define TROMBULATO_DOS_MISSING "the DOS build (not configured)"
#endif

namespace trombulato::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kRecordingRate = 48000;
constexpr int kRunLimitSeconds = 90;  // a run takes about 15 s on an idle machine

// The program's path along PATH, or "".
std::string Find(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// DOSBox with the card at the run's port and nothing else that makes a sound; the processor a
// 386 at a fixed speed.
std::string Configuration(const DosRun& run, const fs::path& folder) {
  std::string autoexec = "mount c \"" + folder.string() + "\"\nc:\n";
  autoexec += "set CHILDSECS=" + std::to_string(run.childSeconds) + "\n";
  if (run.ultrasnd) autoexec += "set ULTRASND=" + *run.ultrasnd + "\n";
  for (const std::string& command : run.commands) autoexec += command + "\n";
  autoexec += "exit\n";
  return "[sdl]\nfullscreen=false\noutput=surface\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         "[cpu]\ncore=normal\ncputype=386\ncycles=fixed " +
         std::to_string(DosCycles()) +
         "\n"
         "[mixer]\nnosound=false\nrate=48000\nblocksize=1024\nprebuffer=100\n"
         "[gus]\ngus=true\ngusrate=48000\ngusbase=" +
         Hex(run.cardPort) +
         "\ngusirq=5\ngusdma=3\nultradir=C:\\ULTRASND\n"
         "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[sblaster]\nsbtype=none\noplmode=none\n"
         "[midi]\nmpu401=none\nmididevice=none\n"
         "[joystick]\njoysticktype=none\n"
         "[serial]\nserial1=disabled\nserial2=disabled\n"
         "[autoexec]\n" +
         autoexec;
}

std::vector<RunLogLine> ParseRunLog(const std::string& text) {
  std::vector<RunLogLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    RunLogLine l;
    if (!(words >> l.word >> l.ticks >> l.freeParagraphs)) continue;
    if (l.word == "after") words >> l.exitCode;
    lines.push_back(l);
  }
  return lines;
}

ChildLog ParseChildLog(const std::string& text) {
  ChildLog c;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "start") {
      in >> c.startTicks >> c.freeParagraphs;
      c.ran = true;
    } else if (word == "end") {
      in >> c.endTicks;
    }
  }
  return c;
}

size_t Lines(const fs::path& path) {
  const std::string text = Text(path);
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A private PulseAudio server with one null sink, "rec", the default, on a socket in `folder`.
std::string PulseScript(const fs::path& socket) {
  return "load-module module-native-protocol-unix socket=" + socket.string() +
         " auth-anonymous=1\n"
         "load-module module-null-sink sink_name=rec rate=48000 channels=2\n"
         "set-default-sink rec\n";
}

}  // namespace

int DosCycles() {
  const char* v = std::getenv("TROMBULATO_DOS_CYCLES");
  const int cycles = v ? std::atoi(v) : 0;
  return cycles > 0 ? cycles : 30000;
}

std::string MissingDosPackages() {
  std::string missing = TROMBULATO_DOS_MISSING;
  auto need = [&missing](const std::string& program, const std::string& package) {
    if (!Find(program).empty()) return;
    if (!missing.empty()) missing += " ";
    missing += package;
  };
  need("dosbox", "dosbox");
  need("pulseaudio", "pulseaudio");
  need("parec", "pulseaudio-utils");
  return missing;
}

static DosOutcome RunOnce(const DosRun& run) {
  DosOutcome out;
  char name[] = "/tmp/trombulato-dos-XXXXXX";
  if (::mkdtemp(name) == nullptr) {
    out.problem = "no folder for the run";
    return out;
  }
  const fs::path folder = name;
  out.folder = folder;
  const fs::path programs = TROMBULATO_DOS_DIR;
  std::error_code error;
  fs::copy_file(programs / "TROMBULA.COM", folder / "TROMBULA.COM", error);
  if (!error) fs::copy_file(programs / "RUNLOG.COM", folder / "RUNLOG.COM", error);
  if (!error && run.withChild)
    fs::copy_file(programs / "DATA002.COM", folder / "data002.dat", error);
  if (error) {
    out.problem = "the DOS programs are not built in " + programs.string() + ": " + error.message();
    return out;
  }
  for (const auto& [file, bytes] : run.files) Write(folder / file, bytes);
  Write(folder / "dosbox.conf", Configuration(run, folder));

  const fs::path home = folder / "home";
  fs::create_directories(home / "run");
  ::chmod((home / "run").c_str(), 0700);
  const fs::path socket = home / "pulse.sock";
  Write(home / "pulse.pa", PulseScript(socket));
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  const std::vector<std::string> env = {
      "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
      "PATH=" + path,          "PULSE_SERVER=unix:" + socket.string(),
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=pulse"};

  ProgramRun pulse(Find("pulseaudio"), home, env, -1,
                   {"-n", "-F", (home / "pulse.pa").string(), "--daemonize=no",
                    "--exit-idle-time=-1", "--use-pid-file=false"});
  if (!WaitUntil([&] { return fs::exists(socket); }, 10)) {
    out.problem = "the PulseAudio server did not start: " + pulse.err();
    return out;
  }
  // The recording counts from its first frame: the server takes a while to start the sink's
  // monitor, and then hands the frames over at their real rate, a few milliseconds at a time.
  const fs::path recording = folder / "recording.raw";
  ProgramRun recorder(Find("parec"), home, env, -1,
                      {"-d", "rec.monitor", "--format=s16le", "--rate=48000", "--channels=2",
                       "--latency-msec=10", "--raw", recording.string()});
  auto recorded = [&] {
    std::error_code e;
    const auto size = fs::file_size(recording, e);
    return e ? 0 : size;
  };
  if (!WaitUntil([&] { return recorded() > 0; }, 15)) {
    out.problem = "the recording did not start: " + recorder.err();
    return out;
  }
  const Clock::time_point recordingStart =
      Clock::now() - std::chrono::microseconds(recorded() * 1000000 / (kRecordingRate * 4));

  ProgramRun dosbox(Find("dosbox"), folder, env, -1,
                    {"-conf", (folder / "dosbox.conf").string(), "-noconsole"});
  std::vector<double> lineTimes;
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(kRunLimitSeconds);
  while (ProcessRuns(dosbox.pid()) && Clock::now() < limit) {
    const size_t lines = Lines(folder / "RUN.LOG");
    while (lineTimes.size() < lines) {
      lineTimes.push_back(std::chrono::duration<double>(Clock::now() - recordingStart).count());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool ended = !ProcessRuns(dosbox.pid());
  out.dosboxExit = dosbox.Wait(5);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sink's last frames
  recorder.Signal(SIGINT);
  recorder.Wait(5);
  pulse.Signal(SIGTERM);
  pulse.Wait(5);

  out.runLog = ParseRunLog(Text(folder / "RUN.LOG"));
  for (size_t i = 0; i < out.runLog.size() && i < lineTimes.size(); ++i) {
    out.runLog[i].wallSeconds = lineTimes[i];
  }
  out.screen = Text(folder / "SCREEN.LOG");
  out.child = ParseChildLog(Text(folder / "CHILD.LOG"));
  out.recording = ReadRawStereo(recording, kRecordingRate);
  if (!ended) {
    out.problem = "DOSBox did not end within " + std::to_string(kRunLimitSeconds) + " s (" +
                  std::to_string(out.runLog.size()) + " lines in RUN.LOG): " + dosbox.err();
  } else if (out.dosboxExit != 0) {
    out.problem = "DOSBox ended with " + std::to_string(out.dosboxExit) + ": " + dosbox.err();
  } else if (out.recording.samples.empty()) {
    out.problem = "nothing was recorded: " + recorder.err();
  }
  if (std::getenv("TROMBULATO_KEEP_DOS_RUNS") == nullptr) fs::remove_all(folder, error);
  return out;
}

// The emulated time over the wall time of the launcher's run (the recorder's two lines); 1 when
// they are not both there.
static double EmulatedPace(const DosOutcome& out) {
  if (out.runLog.size() < 2 || out.runLog[0].wallSeconds < 0 || out.runLog[1].wallSeconds < 0) {
    return 1;
  }
  const double wall = out.runLog[1].wallSeconds - out.runLog[0].wallSeconds;
  const double emulated = (out.runLog[1].ticks - out.runLog[0].ticks) / kBiosTicksPerSecond;
  return wall > 0 ? emulated / wall : 1;
}

// A run is made again (three runs at most) when DOSBox did not end as it does after the commands
// (its sound output aborted while it connected to the sound server, or on a busy machine it had
// not got through the run in its time), and when DOSBox fell behind the wall clock (other work on
// the machine): its sound is then stretched to fill the gaps, and a note comes out lower. The
// last run's outcome stands, whatever it is, so a run that never ends still fails.
DosOutcome RunInDosBox(const DosRun& run) {
  DosOutcome out;
  for (int attempt = 0; attempt < 3; ++attempt) {
    out = RunOnce(run);
    const bool broken = out.dosboxExit != 0;
    const bool behind = EmulatedPace(out) < 0.97;
    if (!broken && !behind) break;
  }
  return out;
}

}  // namespace trombulato::testing
