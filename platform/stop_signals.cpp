#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace trombulato {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Process-wide, as signal dispositions are; a handler can reach nothing else. Lock-free atomics
// only, so that the handler may run on any thread, between any two steps of the others.
std::atomic<int> caught{0};
std::atomic<pid_t> runningChild{0};
std::atomic<pid_t> passedTo{0};  // the child the caught signal went to
std::atomic<bool> endsAtOnce{false};
std::atomic<int> wakeWrite{-1};
std::atomic<int> wakeRead{-1};

void PassOn(pid_t child, int signal) {
  if (child <= 0) return;
  kill(child, signal);
  passedTo.store(child);
}

void OnStopSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  int none = 0;
  if (caught.compare_exchange_strong(none, signal)) {
    // A signal the terminal raised (Ctrl-C, a hang-up) went to its whole foreground group, the
    // child with it: sent again, the child would get it twice.
    const bool fromTerminal = info != nullptr && info->si_code == SI_KERNEL;
    if (!fromTerminal) PassOn(runningChild.load(), signal);
    const int fd = wakeWrite.load();
    const char byte = 1;
    if (fd >= 0 && write(fd, &byte, 1) < 0) {
      // The pipe is full only when a byte is in it already: the wait wakes anyway.
    }
  } else if (endsAtOnce.load()) {
    const pid_t child = runningChild.load();
    if (child > 0) kill(child, SIGKILL);  // no child outlives the program
    _exit(128 + signal);
  }
  errno = savedErrno;
}

}  // namespace

void CatchStopSignals(FurtherStopSignal further) {
  endsAtOnce.store(further == FurtherStopSignal::kEndsAtOnce);
  if (wakeRead.load() >= 0) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead.store(ends[0]);
    wakeWrite.store(ends[1]);
  }
  struct sigaction action {};
  action.sa_sigaction = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);  // one handler runs at a time
  // No restart: a blocking call returns early (EINTR) on the thread the signal reaches.
  action.sa_flags = SA_SIGINFO;
  for (int s : kStopSignals) {
    // One ignored from the start stays ignored: a shell leaves SIGINT so for a background job,
    // nohup SIGHUP.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

int StopSignalCaught() {
  return caught.load();
}

int StopSignalExitCode(int otherwise) {
  const int signal = caught.load();
  return signal != 0 ? 128 + signal : otherwise;
}

int StopSignalDescriptor() {
  return wakeRead.load();
}

void SetRunningChild(pid_t child) {
  runningChild.store(child);
  // Caught after the caller looked and before the handler could see this child: it was not
  // passed on, and from the terminal it came before the child existed.
  const int signal = caught.load();
  if (child > 0 && signal != 0 && passedTo.load() != child) PassOn(child, signal);
}

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

void ForgetStopSignal() {
  caught.store(0);
  passedTo.store(0);
  const int fd = wakeRead.load();
  char buffer[16];
  while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace trombulato
