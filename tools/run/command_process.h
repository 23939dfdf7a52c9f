#pragma once
// The command a wrapper runs: found along PATH as a shell finds it, started with the environment
// given and the wrapper's own terminal, standard files and signal mask, and waited for. Its exit
// status is a shell's: its own code, 128 + N when signal N ended it, and 126 (found but not
// executable) or 127 (not found) when it could not be started.
//
// It runs as a shell's job: in a process group of its own, which takes the terminal's foreground
// when the wrapper has it (the terminal's keys then reach the command alone), and gives it back
// at its end. A stop by the terminal (Ctrl-Z, or a read from the background) stops the wrapper
// with it, so that the shell sees its job stopped; when the wrapper goes on, the command does.
// It does not outlive the wrapper: should the wrapper die without waiting (SIGKILL), the system
// kills it.

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/child_process.h"

namespace trombulato::run {

constexpr int kExitNotExecutable = 126;
constexpr int kExitNotFound = 127;

// Why a command could not be started: the exit status to give and the reason for people.
struct CommandFailure {
  int status = 0;
  std::string reason;
};

class CommandProcess {
 public:
  // `words`: the program and its arguments.
  explicit CommandProcess(std::vector<std::string> words) : words_(std::move(words)) {}
  ~CommandProcess();  // a command still running is killed, its group with it, and waited for
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;

  // A name with a slash is taken as it is, any other is looked for along PATH. False when no
  // program can be run under the name.
  bool Find(CommandFailure* failure);
  // After Find: starts the program with `environment` (NAME=VALUE texts). False when it could
  // not be executed.
  bool Start(const std::vector<std::string>& environment, CommandFailure* failure);

  bool running() const { return child_.running(); }
  pid_t pid() const { return child_.pid(); }
  // After SIGCHLD: true once the command has ended (it is waited for here), with its exit
  // status; a stop by the terminal is answered here (the wrapper stops with it).
  bool Reap(int* exitStatus);
  // After SIGCONT: a command left stopped goes on.
  void Continue();
  // After Reap: a signal ended it.
  bool endedBySignal() const { return endedBySignal_; }

 private:
  void TakeTerminalBack();

  std::vector<std::string> words_;
  std::string path_;
  ChildProcess child_;
  int terminal_ = -1;  // the terminal whose foreground the command's group has
  bool stopped_ = false;
  bool endedBySignal_ = false;
};

}  // namespace trombulato::run
