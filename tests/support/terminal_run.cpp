#include "tests/support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/support/program_run.h"

namespace trombulato::testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);  // generous: a loaded machine is slow
constexpr size_t kOverlap = 4096;

}  // namespace

TerminalRun::TerminalRun(const std::string& program, const std::filesystem::path& folder,
                         const std::vector<std::string>& args, std::vector<std::string> env) {
  // Neither end is the program's: the master it holds would keep the terminal from hanging up.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const std::string slaveName = ptsname(master_);
  // Kept open here to read the terminal's modes while the program runs and after it ends.
  slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  ioctl(slave_, TIOCSWINSZ, &size);

  // Everything the child needs is made before the fork.
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  env.push_back("TERM=xterm");
  env.push_back("PATH=/usr/bin:/bin");
  const std::vector<char*> argv = ArgvOf(words);
  const std::vector<char*> envp = ArgvOf(env);
  const std::string dir = folder.string();

  pid_ = fork();
  if (pid_ == 0) {
    // As a terminal starts its session: the keys' signals as the system has them, whatever this
    // process was started with (a program may leave signals it found ignored so).
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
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

TerminalRun::~TerminalRun() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void TerminalRun::Signal(int signal) const {
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

bool TerminalRun::WaitFor(const std::regex& pattern, size_t from) {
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

bool TerminalRun::WaitFor(const std::string& text) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (output_.find(text) != std::string::npos) return true;
    if (Drain(100) < 0) return false;
  }
  return false;
}

bool TerminalRun::Type(const std::string& keys) {
  return write(master_, keys.data(), keys.size()) == ssize_t(keys.size());
}

void TerminalRun::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

int TerminalRun::Wait() {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      endedBySignal_ = WIFSIGNALED(status);
      while (Drain(0) > 0) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    Drain(50);
  }
  return -1;
}

tcflag_t TerminalRun::LocalModes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t.c_lflag;
}

long TerminalRun::Drain(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};  // after a hang-up (-1) only the wait
  if (poll(&p, 1, timeoutMs) <= 0) return 0;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return -1;
  output_.append(buffer, size_t(n));
  return n;
}

}  // namespace trombulato::testing
