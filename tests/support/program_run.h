#pragma once
// A built program run as a process for a test that must act while it runs: started in a folder
// with a chosen environment and standard output, watched, sent signals, and awaited with a time
// limit. Whatever still runs when the test ends is killed.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace trombulato::testing {

class ProgramRun {
 public:
  // Starts `program` with `args` in `folder`, standard input from /dev/null, standard output to
  // `stdoutFd` (the file "stdout" in the folder when -1) and standard error to the file "stderr"
  // there. `env` is the whole environment.
  ProgramRun(const std::string& program, const std::filesystem::path& folder,
             const std::vector<std::string>& env, int stdoutFd = -1,
             const std::vector<std::string>& args = {});
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  // Whether the process has its own handler for `signal` installed (from /proc).
  bool Catches(int signal) const;

  // Waits at most `seconds` for the end. The exit code; -1 when it ended by a signal or did not
  // end in time (it is killed then).
  int Wait(double seconds);
  // Seconds from the start to the end (or to now while it runs).
  double seconds() const;
  std::string out() const;  // the standard output file (empty when stdoutFd was given)
  std::string err() const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point end_;
};

// The texts as a program's argv or envp take them, ended by a null pointer (the texts stay where
// they are and must outlive the pointers).
std::vector<char*> ArgvOf(std::vector<std::string>& texts);

// Waits until `condition` holds or `seconds` pass; whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether a process runs: it exists and has not ended (an ended one that nobody has awaited stays
// as a zombie, which counts as ended).
bool ProcessRuns(pid_t pid);

}  // namespace trombulato::testing
