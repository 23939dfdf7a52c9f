#pragma once
// The program's signals, one mechanism for every program: the handlers are the program's own (no
// library's: the sound library would otherwise install some that swallow them), installed once
// by main, and each signal caught is noted where any thread can see it, written to a pipe for an
// event loop or a wait, and passed on to the child program that runs.
//
// - The stop signals, SIGINT, SIGTERM, SIGHUP and SIGQUIT, ask the program to wind down in its
//   own order. The first is noted; what a further one does is the program's choice.
// - With `childEvents`, SIGCHLD (a child's end, stop or continuation) and SIGCONT (this program
//   goes on after a stop) are caught too, for an event loop that runs a child as a shell runs a
//   job, beside other things.
// - With `passOnOthers`, the signals that would otherwise end the program though they are no
//   fault of its own (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT and
//   the real-time ones) are passed on to the running child, for a wrapper that stands in for it;
//   with no child running they are dropped.
//
// A signal ignored when the program starts stays ignored: a shell leaves SIGINT and SIGQUIT so for
// a background job, nohup SIGHUP.

#include <sys/types.h>

namespace trombulato {

enum class FurtherStopSignal {
  kNoted,       // noted and passed on like the first (a loop that looks at the note ends soon)
  kEndsAtOnce,  // ends the program at once with 128 + its number, the running child killed first
};

struct SignalPlan {
  FurtherStopSignal further = FurtherStopSignal::kNoted;
  bool childEvents = false;
  bool passOnOthers = false;
};

// Installs the handlers. Called again, it changes only what a further stop signal does.
void CatchSignals(const SignalPlan& plan);
inline void CatchStopSignals(FurtherStopSignal further) {
  CatchSignals(SignalPlan{further});
}

// The number of the first stop signal caught, or 0.
int StopSignalCaught();
// The exit code a program that ends because of a stop signal gives: 128 + its number, as shells
// report a program ended by it; `otherwise` when none came.
int StopSignalExitCode(int otherwise);
// "SIGINT", "SIGTERM", "SIGHUP" or "SIGQUIT", for a program that says what stopped it.
const char* StopSignalName(int signal);
bool IsStopSignal(int signal);

// Readable while a caught signal waits to be read with NextSignal; -1 before CatchSignals. A
// program that never reads them (a wait that ends early) finds it readable from the first on.
int SignalDescriptor();
// The next signal caught, in the order they came; false when none waits.
bool NextSignal(int* signal);

// The child program that runs now (0: none), to which the stop signals (and with `passOnOthers`
// the others) are passed on. One caught while the child was being started is passed on here.
//
// Passed on, a signal reaches the child once. The terminal's keys (Ctrl-C, Ctrl-\) signal its
// whole foreground process group: a child that shares this program's group has had that signal
// already and is not sent it again. A hang-up reaches only the session's leader, so the terminal's
// SIGHUP is always passed on (a second one does no harm).
void SetRunningChild(pid_t child);

}  // namespace trombulato
