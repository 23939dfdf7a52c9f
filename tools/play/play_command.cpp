#include "tools/play/play_command.h"

#include <string>

#include "tools/play/play_options.h"
#include "tools/play/player_session.h"
#include "tools/play/playlist.h"

namespace trombulato::play {

int PlayCommand(int argc, const char* const* argv, const tools::ToolStreams& io) {
  PlayOptions options;
  std::string error;
  const bool parsed = ParsePlayOptions(argc, argv, &options, &error);
  if (const auto status =
          tools::AnswerFirst(io, parsed, error, options.help, options.version, PlayUsage())) {
    return *status;
  }
  // What the command says from here on follows -q and -v.
  const tools::ToolStreams say = io.Following(options.verbosity);
  PlaylistEntries list = ExpandPlaylist(options.modules, options.recursive);
  for (const std::string& note : list.notes) say.Note(note);
  if (list.modules.empty()) {
    say.Complain("no module to play");
    return tools::kExitFailed;
  }
  if (options.shuffle) {
    std::mt19937_64 random(std::random_device{}());
    Shuffle(list.modules, random);
  }
  options.modules = std::move(list.modules);
  // Caught here so that the terminal is restored while the stack unwinds.
  return tools::SayingExceptions(say, [&] { return RunPlayer(options, say); });
}

}  // namespace trombulato::play
