#include "tools/play/play_command.h"

#include <exception>
#include <string>

#include "tools/play/play_options.h"
#include "tools/play/player_session.h"

namespace trombulato::play {

int PlayCommand(int argc, const char* const* argv, const tools::ToolStreams& io) {
  PlayOptions options;
  std::string error;
  if (!ParsePlayOptions(argc, argv, &options, &error)) return io.Usage(error);
  if (options.help) return io.Print(PlayUsage());
  if (options.version) return io.Print(std::string(io.program) + " " + TROMBULATO_VERSION + "\n");
  // Caught here so that the terminal is restored while the stack unwinds.
  try {
    return RunPlayer(options, io);
  } catch (const std::exception& e) {
    io.Complain(e.what());
    return kExitFailed;
  }
}

}  // namespace trombulato::play
