#pragma once
// The launcher's command line. The program takes no arguments; --help and --version are the only
// ones it answers (and then it does nothing else).

namespace trombulato {

enum class Invocation { kRun, kHelp, kVersion, kUsageError };

Invocation ParseArguments(int argc, const char* const* argv);

// The text --help prints.
extern const char kUsageText[];

}  // namespace trombulato
