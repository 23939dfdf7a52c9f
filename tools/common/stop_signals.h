#pragma once
// SIGINT and SIGTERM asked of a tool that writes files: the first one is noted, so that the tool
// ends its work cleanly (files closed with valid headers) and exits with 128 + the signal's
// number; a second one ends the process at once, as the default action does.

namespace trombulato::tools {

void CatchStopSignals();
// The signal caught, or 0.
int StopSignal();
// "SIGINT" or "SIGTERM".
const char* StopSignalName(int signal);

}  // namespace trombulato::tools
