#include "tools/run/command_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/common/file_reason.h"

namespace trombulato::run {
namespace {

constexpr char kShell[] = "/bin/sh";

// What a path names, as a program to run: 0 when it is one, else the error number.
int ProgramAt(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (access(path.c_str(), X_OK) != 0) return errno;
  return 0;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

int ExitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeCommand(char* const* argv, char* const* shellArgv, char* const* envp,
                                const sigset_t& mask, pid_t parent, int errorFd) {
  // The signals the parent catches go back to their defaults before any can arrive here.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
        current.sa_handler != SIG_IGN) {
      sigaction(s, &plain, nullptr);
    }
  }
  // Killed with the parent, also when the parent cannot pass a signal on; a parent gone already
  // would leave it running unseen.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kExitNotFound);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  execve(argv[0], argv, envp);
  // A file without a known format is a shell script, as a shell runs it.
  if (errno == ENOEXEC) execve(kShell, shellArgv, envp);
  const int error = errno;
  [[maybe_unused]] const ssize_t n = write(errorFd, &error, sizeof error);
  _exit(kExitNotFound);
}

}  // namespace

CommandProcess::~CommandProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool CommandProcess::Find(CommandFailure* failure) {
  const std::string& name = words_.empty() ? std::string() : words_[0];
  if (name.find('/') != std::string::npos) {
    const int error = ProgramAt(name);
    if (error == 0) {
      path_ = name;
      return true;
    }
    *failure = {error == ENOENT || error == ENOTDIR ? kExitNotFound : kExitNotExecutable,
                name + ": " + tools::FileReason(error)};
    return false;
  }
  const char* variable = std::getenv("PATH");
  std::string search;
  if (variable != nullptr) {
    search = variable;
  } else {
    // No PATH: the system's own default, as the shell takes it.
    char buffer[256];
    const size_t n = confstr(_CS_PATH, buffer, sizeof buffer);
    search = n > 0 && n <= sizeof buffer ? buffer : "/bin:/usr/bin";
  }
  int refused = 0;  // a file of that name that is no program to run
  if (!name.empty()) {
    for (size_t from = 0;;) {
      const size_t colon = search.find(':', from);
      std::string folder = search.substr(from, colon == std::string::npos ? colon : colon - from);
      if (folder.empty()) folder = ".";  // an empty entry is the current folder
      const std::string candidate = folder + "/" + name;
      const int error = ProgramAt(candidate);
      if (error == 0) {
        path_ = candidate;
        return true;
      }
      if (error == EACCES && refused == 0) refused = error;
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  *failure = refused != 0 ? CommandFailure{kExitNotExecutable, name + ": " + tools::FileReason(refused)}
                          : CommandFailure{kExitNotFound, name + ": command not found"};
  return false;
}

bool CommandProcess::Start(const std::vector<std::string>& environment,
                           CommandFailure* failure) {
  // Everything the child needs is made here: after fork only plain system calls are safe.
  std::vector<std::string> words = words_;
  words[0] = path_;
  std::vector<std::string> shellWords = {kShell, path_};
  shellWords.insert(shellWords.end(), words_.begin() + 1, words_.end());
  std::vector<std::string> env = environment;
  const std::vector<char*> argv = Pointers(words);
  const std::vector<char*> shellArgv = Pointers(shellWords);
  const std::vector<char*> envp = Pointers(env);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *failure = {kExitNotExecutable, words_[0] + ": " + std::strerror(errno)};
    return false;
  }
  // No signal handler may run in the child before exec: all are held until it has reset them.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    BecomeCommand(argv.data(), shellArgv.data(), envp.data(), before, parent, report[1]);
  }
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    *failure = {kExitNotExecutable, words_[0] + ": " + std::strerror(forkError)};
    return false;
  }
  // The report pipe closes on a successful exec; a failed one writes its error number first.
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *failure = {error == ENOENT ? kExitNotFound : kExitNotExecutable,
                words_[0] + ": " + tools::FileReason(error)};
    return false;
  }
  pid_ = pid;
  return true;
}

bool CommandProcess::Reap(int* exitStatus) {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != pid_) return false;
  pid_ = 0;
  endedBySignal_ = WIFSIGNALED(status);
  *exitStatus = ExitStatusOf(status);
  return true;
}

}  // namespace trombulato::run
