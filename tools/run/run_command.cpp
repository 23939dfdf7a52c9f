#include "tools/run/run_command.h"

#include <string>

#include "tools/run/run_options.h"
#include "tools/run/run_session.h"

namespace trombulato::run {

int RunCommand(int argc, const char* const* argv, const tools::ToolStreams& io) {
  RunOptions options;
  std::string error;
  const bool parsed = ParseRunOptions(argc, argv, &options, &error);
  if (const auto status =
          tools::AnswerFirst(io, parsed, error, options.help, options.version, RunUsage())) {
    return *status;
  }
  // What the command says from here on follows -q and -v.
  const tools::ToolStreams say = io.Following(options.verbosity);
  return tools::SayingExceptions(say, [&] { return RunWithMusic(options, say); });
}

}  // namespace trombulato::run
