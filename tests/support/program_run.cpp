/*
 * Spawns a program with its streams redirected, then follows it by pid through signals, /proc and
 * waitpid. The constructor starts it, and Wait or the destructor collects it. Once collected, the
 * pid no longer belongs to this process, so ended_ keeps later signals from being sent to it.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace trombulato::testing {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string. Reading to the end of the stream needs no
// size beforehand, which suits /proc files, as they report a size of 0.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ProgramRun::ProgramRun(const std::string& program, const fs::path& folder,
                       const std::vector<std::string>& env, int stdoutFd,
                       const std::vector<std::string>& args)
    : folder_(folder), start_(std::chrono::steady_clock::now()) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string outPath = (folder / "stdout").string();
  const std::string errPath = (folder / "stderr").string();
  if (stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Actions run in the order added. Changing folder last keeps a relative `folder` in the output
  // paths resolved against the caller's directory.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  // ArgvOf needs writable strings, so `env` is copied; both lists must live until the spawn
  // returns.
  std::vector<std::string> envWords = env;
  const std::vector<char*> argv = ArgvOf(words);
  const std::vector<char*> envp = ArgvOf(envWords);
  pid_t pid = -1;
  // On failure pid_ stays -1, which started(), Signal and Wait take as no process.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ProgramRun::~ProgramRun() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ProgramRun::Signal(int signal) const {
  if (pid_ > 0 && !ended_) kill(pid_, signal);
}

bool ProgramRun::Catches(int signal) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    // The mask is hexadecimal with signal 1 in bit 0: SIGTERM, 15, is bit 14, or 0x4000. stoull
    // skips the tab after the label.
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  return false;
}

int ProgramRun::Wait(double seconds) {
  if (pid_ <= 0) return -1;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child runs, so the condition holds only once it has
  // been collected.
  const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
  if (!ended) {
    kill(pid_, SIGKILL);
    // Blocks until the killed child is collected, leaving no zombie.
    waitpid(pid_, &status, 0);
    status = -1;
  }
  ended_ = true;
  end_ = std::chrono::steady_clock::now();
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double ProgramRun::seconds() const {
  const auto end = ended_ ? end_ : std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start_).count();
}

std::string ProgramRun::out() const {
  return FileText(folder_ / "stdout");
}

std::string ProgramRun::err() const {
  return FileText(folder_ / "stderr");
}

std::vector<char*> ArgvOf(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool ProcessRuns(pid_t pid) {
  // The state is the field after the name in parentheses (which may itself hold spaces).
  const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
  // The last parenthesis is sought because the name may contain one too: in "42 (a) b) S 1" the
  // state S is two characters after it. A pid that does not exist gives empty text and so false.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace trombulato::testing
