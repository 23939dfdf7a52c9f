#pragma once
// Requests from outside to stop: SIGINT, SIGTERM and SIGHUP. The first one caught is noted, so
// that the program winds down in its own order, and passed on to the child program that runs (if
// any); what a further one does is the program's choice. The handlers are the program's own: no
// library's (the sound library would otherwise install its own, which swallow them).

#include <sys/types.h>

namespace trombulato {

enum class FurtherStopSignal {
  kNoted,       // noted like the first (a loop that looks at the note often ends soon anyway)
  kEndsAtOnce,  // ends the program at once with 128 + its number, and the running child with it
};

// Installs the handlers, for each signal that is not ignored already (a background job's SIGINT,
// nohup's SIGHUP stay ignored). Called again, it changes only what a further signal does.
void CatchStopSignals(FurtherStopSignal further);

// The number of the first stop signal caught, or 0.
int StopSignalCaught();
// The exit code a program that ends because of a stop signal gives: 128 + its number, as shells
// report a program ended by it; `otherwise` when none came.
int StopSignalExitCode(int otherwise);
// Becomes readable once a stop signal has been caught, for a wait that must end early; -1 before
// CatchStopSignals.
int StopSignalDescriptor();

// The child program that runs now (0: none), to which a stop signal is passed on; one caught
// while the child was being started is passed on here.
void SetRunningChild(pid_t child);

// "SIGINT", "SIGTERM" or "SIGHUP", for a program that says what stopped it.
const char* StopSignalName(int signal);

// For tests in one process: forgets the signal caught (the handlers stay).
void ForgetStopSignal();

}  // namespace trombulato
