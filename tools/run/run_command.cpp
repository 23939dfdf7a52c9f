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
  return tools::SayingExceptions(io, [&] { return RunWithMusic(options, io); });
}

}  // namespace trombulato::run
