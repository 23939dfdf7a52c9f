#include "tools/run/command_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/terminal.h"
#include "tools/common/file_reason.h"

namespace trombulato::run {
namespace {

// What a path names, as a program to run: 0 when it is one, else the error number.
int ProgramAt(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (access(path.c_str(), X_OK) != 0) return errno;
  return 0;
}

// The stops that the terminal makes: its Ctrl-Z, and a read or a change of its modes from the
// background. A SIGSTOP from elsewhere is its sender's business.
bool TerminalStop(int signal) {
  return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

}  // namespace

CommandProcess::~CommandProcess() {
  if (child_.running()) {
    kill(-child_.group(), SIGKILL);
    child_.WaitForEnd();
  }
  TakeTerminalBack();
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
  *failure = refused != 0
                 ? CommandFailure{kExitNotExecutable, name + ": " + tools::FileReason(refused)}
                 : CommandFailure{kExitNotFound, name + ": command not found"};
  return false;
}

bool CommandProcess::Start(const std::vector<std::string>& environment, CommandFailure* failure) {
  ChildStart start;
  start.path = path_;
  start.args = words_;
  start.args[0] = path_;
  start.env = environment;
  // A file without a known format is a shell script, as a shell runs it.
  start.scriptsByShell = true;
  start.ownGroup = true;
  start.terminal = ForegroundTerminal();
  terminal_ = start.terminal;
  const int error = child_.Start(start);
  if (error != 0) {
    TakeTerminalBack();
    *failure = {error == ENOENT ? kExitNotFound : kExitNotExecutable,
                words_[0] + ": " + tools::FileReason(error)};
    return false;
  }
  return true;
}

bool CommandProcess::Reap(int* exitStatus) {
  for (;;) {
    int status = 0;
    switch (child_.Look(&status)) {
      case ChildChange::kNone: return false;
      case ChildChange::kContinued: break;
      case ChildChange::kStopped:
        if (TerminalStop(WSTOPSIG(status))) {
          stopped_ = true;
          TakeTerminalBack();
          // The run stops as the command's job would, until its shell lets it go on. Where no
          // one could (an orphaned process group), the system lets this pass at once.
          raise(WSTOPSIG(status));
          // Stopped by Ctrl-Z with no shell to come back to, it goes on; one that wants the
          // terminal goes on once the run has it (SIGCONT).
          if (WSTOPSIG(status) == SIGTSTP || ForegroundTerminal() >= 0) Continue();
        }
        break;
      case ChildChange::kEnded:
        TakeTerminalBack();
        endedBySignal_ = WIFSIGNALED(status);
        *exitStatus = ShellStatus(status);
        return true;
    }
  }
}

void CommandProcess::Continue() {
  if (!stopped_ || !child_.running()) return;
  stopped_ = false;
  terminal_ = ForegroundTerminal();
  if (terminal_ >= 0 && !GiveForeground(terminal_, child_.group())) terminal_ = -1;
  kill(-child_.group(), SIGCONT);
}

void CommandProcess::TakeTerminalBack() {
  // Only from the command's group: a terminal that another group has taken since stays theirs.
  if (terminal_ >= 0 && tcgetpgrp(terminal_) == child_.group()) {
    GiveForeground(terminal_, getpgrp());
  }
  terminal_ = -1;
}

}  // namespace trombulato::run
