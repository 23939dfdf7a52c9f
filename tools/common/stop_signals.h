#pragma once
// SIGINT, SIGTERM and SIGHUP (the terminal gone) asked of a tool: the first one is noted, so that
// the tool ends its work cleanly (files closed with valid headers, the terminal restored) and
// exits with 128 + the signal's number; a second one ends the process at once, as the default
// action does. Install them before any library starts that would take these signals for itself.

namespace trombulato::tools {

void CatchStopSignals();
// The signal caught, or 0.
int StopSignal();
// "SIGINT", "SIGTERM" or "SIGHUP".
const char* StopSignalName(int signal);

}  // namespace trombulato::tools
