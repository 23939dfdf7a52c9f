#include "tools/run/run_command.h"

#include <exception>
#include <string>

#include "tools/run/run_options.h"
#include "tools/run/run_session.h"

namespace trombulato::run {

int RunCommand(int argc, const char* const* argv, const tools::ToolStreams& io) {
  RunOptions options;
  std::string error;
  if (!ParseRunOptions(argc, argv, &options, &error)) return io.Usage(error);
  if (options.help) return io.Print(RunUsage());
  if (options.version) return io.Print(std::string(io.program) + " " + TROMBULATO_VERSION + "\n");
  try {
    return RunWithMusic(options, io);
  } catch (const std::exception& e) {
    io.Complain(e.what());
    return kExitFailed;
  }
}

}  // namespace trombulato::run
