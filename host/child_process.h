#pragma once
// A child program that does not outlive this one. It is started with fork and exec: the signals
// this program catches are back at their defaults in it (one ignored stays ignored), and the
// system kills it when the thread that started it ends, so also when this program is killed
// outright (SIGKILL). Start it from the thread that lives as long as the program, the main
// thread. It may have a process group of its own (a wrapper's command, which then takes the
// terminal's foreground from this program), or stay in this program's (the launcher's child,
// which the terminal's keys reach with it).

#include <sys/types.h>

#include <string>
#include <vector>

namespace trombulato {

struct ChildStart {
  std::string path;               // the program file
  std::vector<std::string> args;  // its arguments, the name it is given first
  std::vector<std::string> env;   // its whole environment, NAME=VALUE
  bool scriptsByShell = false;    // a file of no known format is run by /bin/sh, as a shell does
  bool ownGroup = false;          // a process group of its own, led by the child
  int terminal = -1;              // with ownGroup: a terminal whose foreground the group takes
};

// What became of a child since the last look.
enum class ChildChange { kNone, kEnded, kStopped, kContinued };

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // a child still running is killed (its own group with it) and waited for
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // 0 once the program runs; else the system's reason it could not be executed (the child has
  // ended then).
  int Start(const ChildStart& start);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The child's own process group, or 0 when it shares this program's.
  pid_t group() const { return group_; }

  // Looks without waiting. The wait status (see <sys/wait.h>) of an end or a stop goes to
  // `status`; after an end the child is gone.
  ChildChange Look(int* status);
  // Waits for the end (a stop is none) and gives its wait status.
  int WaitForEnd();

 private:
  pid_t pid_ = 0;
  pid_t group_ = 0;
};

// A wait status as a shell reports it: the exit code, or 128 + the signal's number.
int ShellStatus(int waitStatus);

}  // namespace trombulato
