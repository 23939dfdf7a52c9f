#include "tools/play/play_command.h"

#include <string>

#include "tools/play/play_options.h"
#include "tools/play/player_session.h"

namespace trombulato::play {

int PlayCommand(int argc, const char* const* argv, const tools::ToolStreams& io) {
  PlayOptions options;
  std::string error;
  const bool parsed = ParsePlayOptions(argc, argv, &options, &error);
  if (const auto status =
          tools::AnswerFirst(io, parsed, error, options.help, options.version, PlayUsage())) {
    return *status;
  }
  // Caught here so that the terminal is restored while the stack unwinds.
  return tools::SayingExceptions(io, [&] { return RunPlayer(options, io); });
}

}  // namespace trombulato::play
