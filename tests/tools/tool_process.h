#pragma once
// Running the tool programs as processes in the tool tests: arguments, a clean environment with
// SDL's dummy sound driver, standard output and error captured in files, and a time limit.

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace trombulato::testing {

namespace fs = std::filesystem;

inline const std::string kRenderProgram = TROMBULATO_BINARY_DIR "/tools/render/trombulato-render";
inline const std::string kPlayProgram = TROMBULATO_BINARY_DIR "/tools/play/trombulato-play";
inline const std::string kRunProgram = TROMBULATO_BINARY_DIR "/tools/run/trombulato-run";
inline const std::string kCtlProgram = TROMBULATO_BINARY_DIR "/tools/ctl/trombulato-ctl";

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A looping square wave for the tools' songs, loud enough to be far from any noise floor. It
// starts with two zero bytes as trackers write samples: the card's idle voices rest on card
// address 0, and a loud first byte there would give a faint offset until the output stage's DC
// filter settles.
inline std::vector<uint8_t> SquareWave() {
  std::vector<uint8_t> wave(64);
  for (size_t i = 2; i < wave.size(); ++i) wave[i] = i < 32 ? 0x60 : 0xA0;
  return wave;
}

// A sound file as the sound-file library reads it back (all zero when it cannot).
struct SoundFile {
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;
  std::vector<short> samples;  // interleaved
};

inline SoundFile ReadSoundFile(const fs::path& path) {
  SoundFile s;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return s;
  s.rate = info.samplerate;
  s.channels = info.channels;
  // Read to the end: a stream's header may not know its length (a FLAC from a pipe says the
  // largest count, an MP3 without its Xing frame guesses).
  std::vector<short> piece(8192 * static_cast<size_t>(std::max(1, info.channels)));
  for (sf_count_t got; (got = sf_readf_short(f, piece.data(), 8192)) > 0;) {
    s.samples.insert(s.samples.end(), piece.begin(), piece.begin() + got * info.channels);
    s.frames += got;
  }
  sf_close(f);
  return s;
}

inline std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A tick log's tick lines: without the comment a log begins with when it does not begin at the
// song's beginning, which says what the fields are and where the log begins (in `header` when
// given; empty for a log without one).
inline std::vector<std::string> ReadTickLog(const fs::path& path, std::string* header = nullptr) {
  std::vector<std::string> lines = ReadLines(path);
  const bool commented = !lines.empty() && lines[0].starts_with("# ");
  if (header != nullptr) *header = commented ? lines[0] : std::string();
  if (commented) lines.erase(lines.begin());
  return lines;
}

struct ProcessOutcome {
  int status = -1;  // the exit code, or -1 when the program did not exit by itself in time
  std::string out;
  std::string err;
};

// Starts `program` with `args` in `folder` without waiting for it: standard output to
// `outPath` (a file, or a terminal's device), standard error to `errPath`, the stop signals at
// their default (a suite started in the background of a shell would hand them on ignored). 0
// when it did not start.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                          const fs::path& folder, const fs::path& outPath,
                          const fs::path& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_NOCTTY | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stopSignals, s);
  posix_spawnattr_setsigdefault(&attributes, &stopSignals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) {
    pid = 0;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs `program` with `args` in `folder`, at most 60 seconds, with `env` (NAME=VALUE), SDL's dummy
// sound driver and PATH=/usr/bin:/bin unless `env` names another.
inline ProcessOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                                 const fs::path& folder, std::vector<std::string> env = {}) {
  const fs::path outPath = folder / "process-stdout";
  const fs::path errPath = folder / "process-stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  env.push_back("SDL_AUDIODRIVER=dummy");
  // A PATH of the caller's stands alone (a shell takes the last of two).
  if (std::none_of(env.begin(), env.end(),
                   [](const std::string& e) { return e.starts_with("PATH="); })) {
    env.push_back("PATH=/usr/bin:/bin");
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {"timeout", "60", program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  ProcessOutcome o;
  pid_t pid = 0;
  if (posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // timeout's own 124 means the program was stopped.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 124) o.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  o.out = ReadText(outPath);
  o.err = ReadText(errPath);
  return o;
}

}  // namespace trombulato::testing
