#include "host/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace trombulato {
namespace {

constexpr char kShell[] = "/bin/sh";

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct Prepared {
  const char* path;
  char* const* argv;
  char* const* shellArgv;  // null: no shell for scripts
  char* const* envp;
  bool ownGroup;
  int terminal;
  sigset_t mask;  // the starting thread's, given back just before exec
  pid_t parent;
  int reportFd;  // the exec's error number goes here when it fails
};

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void Become(const Prepared& p) {
  // The handlers of the parent go back to their defaults while every signal is still held.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
        current.sa_handler != SIG_IGN) {
      sigaction(s, &plain, nullptr);
    }
  }
  if (p.ownGroup) {
    setpgid(0, 0);
    // Allowed from the background while SIGTTOU is held, as it is here.
    if (p.terminal >= 0) tcsetpgrp(p.terminal, getpid());
  }
  // Killed with the parent, also when the parent cannot pass anything on; a parent gone already
  // would leave it running unseen.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != p.parent) _exit(127);
  sigprocmask(SIG_SETMASK, &p.mask, nullptr);
  execve(p.path, p.argv, p.envp);
  if (errno == ENOEXEC && p.shellArgv != nullptr) execve(kShell, p.shellArgv, p.envp);
  const int error = errno;
  [[maybe_unused]] const ssize_t n = write(p.reportFd, &error, sizeof error);
  _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill(group_ > 0 ? -group_ : pid_, SIGKILL);
  WaitForEnd();
}

int ChildProcess::Start(const ChildStart& start) {
  // Everything the child needs is made here: after fork only plain system calls are safe.
  std::vector<std::string> args = start.args;
  std::vector<std::string> shellArgs = {kShell, start.path};
  if (!args.empty()) shellArgs.insert(shellArgs.end(), args.begin() + 1, args.end());
  std::vector<std::string> env = start.env;
  const std::vector<char*> argv = Pointers(args);
  const std::vector<char*> shellArgv = Pointers(shellArgs);
  const std::vector<char*> envp = Pointers(env);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  Prepared p{start.path.c_str(),
             argv.data(),
             start.scriptsByShell ? shellArgv.data() : nullptr,
             envp.data(),
             start.ownGroup,
             start.ownGroup ? start.terminal : -1,
             {},
             getpid(),
             report[1]};
  // No handler may run in the child before exec: all signals are held until it has reset them.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &p.mask);
  const pid_t pid = fork();
  if (pid == 0) Become(p);
  const int forkError = errno;
  if (pid > 0 && start.ownGroup) {
    // Here too, whichever side comes first: the group must exist before anyone signals it.
    setpgid(pid, pid);
    if (p.terminal >= 0) tcsetpgrp(p.terminal, pid);  // SIGTTOU is still held here
  }
  pthread_sigmask(SIG_SETMASK, &p.mask, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return forkError;
  }
  // The report pipe closes on a successful exec; a failed one writes its error number first.
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  pid_ = pid;
  group_ = start.ownGroup ? pid : 0;
  if (n == static_cast<ssize_t>(sizeof error)) {
    WaitForEnd();
    return error != 0 ? error : ENOEXEC;
  }
  return 0;
}

ChildChange ChildProcess::Look(int* status) {
  if (pid_ <= 0) return ChildChange::kNone;
  int s = 0;
  pid_t got;
  while ((got = waitpid(pid_, &s, WNOHANG | WUNTRACED | WCONTINUED)) < 0 && errno == EINTR) {
  }
  if (got != pid_) return ChildChange::kNone;
  if (WIFCONTINUED(s)) return ChildChange::kContinued;
  *status = s;
  if (WIFSTOPPED(s)) return ChildChange::kStopped;
  pid_ = 0;
  return ChildChange::kEnded;
}

int ChildProcess::WaitForEnd() {
  int status = 0;
  while (pid_ > 0) {
    const pid_t got = waitpid(pid_, &status, 0);
    if (got == pid_ || (got < 0 && errno != EINTR)) pid_ = 0;
  }
  return status;
}

int ShellStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

}  // namespace trombulato
