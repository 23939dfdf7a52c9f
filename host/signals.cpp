#include "host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace trombulato {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Beside these, the real-time signals from SIGRTMIN on (a number the C library decides at run
// time).
constexpr int kPassedOnSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                    SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// Process-wide, as signal dispositions are; a handler can reach nothing else. Lock-free atomics
// only, so that the handler may run on any thread, between any two steps of the others.
std::atomic<int> caught{0};
std::atomic<pid_t> runningChild{0};
std::atomic<pid_t> passedTo{0};  // the child the first stop signal went to (or reached)
std::atomic<bool> endsAtOnce{false};
std::atomic<int> eventWrite{-1};
std::atomic<int> eventRead{-1};

// Whether the signal reached the child at the moment it reached this program: a key's signal is
// the terminal's, sent to its whole foreground process group (the kernel sent it, and no hang-up
// sends these two).
bool ReachedChildToo(int signal, const siginfo_t* info, pid_t child) {
  if (info == nullptr || info->si_code != SI_KERNEL) return false;
  if (signal != SIGINT && signal != SIGQUIT) return false;
  return getpgid(child) == getpgrp();
}

void PassOn(pid_t child, int signal, const siginfo_t* info) {
  if (child > 0 && !ReachedChildToo(signal, info, child)) kill(child, signal);
}

void OnSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const pid_t child = runningChild.load();
  if (IsStopSignal(signal)) {
    int none = 0;
    const bool first = caught.compare_exchange_strong(none, signal);
    if (!first && endsAtOnce.load()) {
      if (child > 0) kill(child, SIGKILL);  // no child outlives the program
      _exit(128 + signal);
    }
    PassOn(child, signal, info);
    if (first && child > 0) passedTo.store(child);
  } else if (signal != SIGCHLD && signal != SIGCONT) {
    PassOn(child, signal, info);
  }
  const int fd = eventWrite.load();
  // A full pipe drops the record: whoever reads is far behind and has signals waiting anyway.
  if (fd >= 0 && write(fd, &signal, sizeof signal) < 0) {
  }
  errno = savedErrno;
}

// Takes the signal, unless it was ignored from the start (`keepIgnored`).
void Install(int signal, bool restart, bool keepIgnored, const sigset_t& mask) {
  struct sigaction before {};
  if (keepIgnored && sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_mask = mask;  // one handler runs at a time
  // A stop signal restarts nothing: a blocking call returns early (EINTR) on the thread the
  // signal reaches. The others must not disturb what the program's threads are doing.
  action.sa_flags = SA_SIGINFO | (restart ? SA_RESTART : 0);
  sigaction(signal, &action, nullptr);
}

}  // namespace

bool IsStopSignal(int signal) {
  for (int s : kStopSignals) {
    if (s == signal) return true;
  }
  return false;
}

void CatchSignals(const SignalPlan& plan) {
  endsAtOnce.store(plan.further == FurtherStopSignal::kEndsAtOnce);
  if (eventRead.load() < 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      eventRead.store(ends[0]);
      eventWrite.store(ends[1]);
    }
  }
  std::vector<int> passedOn;
  if (plan.passOnOthers) {
    passedOn.assign(std::begin(kPassedOnSignals), std::end(kPassedOnSignals));
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) passedOn.push_back(s);
  }
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : kStopSignals) sigaddset(&mask, s);
  for (int s : passedOn) sigaddset(&mask, s);
  if (plan.childEvents) {
    sigaddset(&mask, SIGCHLD);
    sigaddset(&mask, SIGCONT);
  }

  for (int s : kStopSignals) Install(s, false, true, mask);
  for (int s : passedOn) Install(s, true, true, mask);
  if (plan.childEvents) {
    // Even when it came ignored: an ignored SIGCHLD would have the system reap the children
    // unseen.
    Install(SIGCHLD, true, false, mask);
    Install(SIGCONT, true, false, mask);
  }
}

int StopSignalCaught() {
  return caught.load();
}

int StopSignalExitCode(int otherwise) {
  const int signal = caught.load();
  return signal != 0 ? 128 + signal : otherwise;
}

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
  }
}

int SignalDescriptor() {
  return eventRead.load();
}

bool NextSignal(int* signal) {
  const int fd = eventRead.load();
  return fd >= 0 && read(fd, signal, sizeof *signal) == static_cast<ssize_t>(sizeof *signal);
}

void SetRunningChild(pid_t child) {
  runningChild.store(child);
  // Caught after the caller looked and before the handler could see this child: it was not
  // passed on, and from the terminal it came before the child existed.
  const int signal = caught.load();
  if (child > 0 && signal != 0 && passedTo.load() != child) {
    passedTo.store(child);
    kill(child, signal);
  }
}

}  // namespace trombulato
