#pragma once
// trombulato-run in the tool tests: a folder with a built module and two sound effects, the
// environment a run gets (SDL's dummy sound driver, trombulato-ctl on PATH, a runtime folder of
// its own for the control socket), and the run as a process the test can signal and wait for.

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/tools/tool_process.h"

namespace trombulato::testing {

constexpr int kBeepRate = 22050;  // effect 1
constexpr int kBoomRate = 11025;  // effect 2

inline void WriteEffect(const fs::path& path, int rate, double step) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return;
  std::vector<short> sound(2000);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = short(12000 * std::sin(double(i) * step));
  sf_writef_short(f, sound.data(), sf_count_t(sound.size()));
  sf_close(f);
}

// One pattern at speed 1: a pass of 64 rows lasts 1.28 seconds.
inline std::vector<uint8_t> ShortSong() {
  ModuleBuilder b;
  b.Sample(1, SquareWave(), 64, 0, 32).Orders({0});
  b.SetCell(0, 0, 0, 1, 428, 0xF, 1);
  for (int row = 4; row < 64; row += 4) b.SetCell(0, row, row % 8 == 0 ? 1 : 2, 1, 320);
  return b.Build();
}

struct RunFolder {
  RunFolder() {
    module = dir.path / "song.mod";
    WriteFile(module, ShortSong());
    effects = dir.path / "fx";
    fs::create_directory(effects);
    WriteEffect(effects / "1-beep.wav", kBeepRate, 0.2);
    WriteEffect(effects / "2-boom.wav", kBoomRate, 0.05);
    runtime = dir.path / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
  }

  // What a run's environment holds, and `extra` (NAME=VALUE) before it.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = extra;
    const std::string ctlFolder = fs::path(kCtlProgram).parent_path().string();
    env.push_back("PATH=" + ctlFolder + ":/usr/bin:/bin");
    env.push_back("SDL_AUDIODRIVER=dummy");
    bool runtimeGiven = false;
    for (const std::string& e : extra)
      runtimeGiven = runtimeGiven || e.starts_with("XDG_RUNTIME_DIR");
    if (!runtimeGiven) env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    return env;
  }

  // Whatever a run left in the runtime folder.
  std::vector<std::string> LeftInRuntime() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(runtime)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempFolder dir;
  fs::path module;
  fs::path effects;
  fs::path runtime;
};

// The texts as a program's argv or envp take them (the texts stay where they are).
inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// trombulato-run started in `folder` with exactly `env`, standard input from /dev/null, output
// and errors into files there.
class RunProcess {
 public:
  RunProcess(const fs::path& folder, const std::vector<std::string>& args,
             const std::vector<std::string>& env)
      : folder_(folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "run-stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "run-stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> words = {kRunProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> envWords = env;
    const std::vector<char*> argv = Pointers(words);
    const std::vector<char*> envp = Pointers(envWords);
    // The keys' signals at their defaults whatever the tests were started with (a job started in
    // the background of a shell without job control has SIGINT and SIGQUIT ignored, and a run
    // leaves ignored signals so).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn(&pid_, kRunProgram.c_str(), &actions, &attributes, argv.data(), envp.data()) !=
        0) {
      pid_ = 0;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }

  RunProcess(const RunProcess&) = delete;
  RunProcess& operator=(const RunProcess&) = delete;
  ~RunProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  // The exit status (128 + N for a signal), or -1 when it did not end within `patience`.
  int Wait(std::chrono::seconds patience = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string out() const { return ReadText(folder_ / "run-stdout"); }
  std::string err() const { return ReadText(folder_ / "run-stderr"); }

 private:
  fs::path folder_;
  pid_t pid_ = 0;
  bool ended_ = false;
};

// Waits until the file exists and holds a whole line; its first line then ("" after 20 s).
inline std::string AwaitLine(const fs::path& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = ReadText(path);
    if (const size_t eol = text.find('\n'); eol != std::string::npos) return text.substr(0, eol);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

}  // namespace trombulato::testing
