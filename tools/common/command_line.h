#pragma once
// What the tools' command lines share: their set-up, the --device option, and the command-line
// library's messages said as the tools' own others are ("unknown option --x", "unexpected argument
// y", "--z needs a value").

#include <optional>
#include <string>

#include "platform/audio/realtime_driver.h"
#include "tools/common/tool_streams.h"

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace trombulato::tools {

// No help of the library's (each program prints its own text), no Windows-style options, and
// -h/--help and --version as flags.
void SetUpCommandLine(CLI::App& app, bool& help, bool& version);

// -q/--quiet (errors only) and -v/--verbose (details too), one of them.
void AddVerbosityOptions(CLI::App& app, Verbosity& verbosity);
// The line --help gives them, aligned like the rest of it.
const char* VerbosityHelp();

// --device none|default: whether the machine runs on the sound device or on the wall clock.
void AddDeviceOption(CLI::App& app, bool& useDevice);
// --latency low|normal: the device's short buffer (what is done is heard at once, at several
// times the cost) or the background's; unset, the tool picks (short with sound effects).
void AddLatencyOption(CLI::App& app, std::optional<Latency>& latency);
// The buffer for a tool that plays with sound effects or without.
Latency LatencyFor(const std::optional<Latency>& asked, bool effects);

std::string CommandLineError(const CLI::Error& error);

}  // namespace trombulato::tools
