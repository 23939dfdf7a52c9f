#pragma once
// One render from the module to the sound file, as a host program drives the player: the file
// read and recognised, start-up, card reset, load, the outputs made, start, then the emulated PC
// in virtual time until the length is reached or the song has played its passes.

#include <string>

#include "platform/audio/file_sink.h"
#include "tools/render/render_options.h"

namespace trombulato::render {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the module did not load, or an output could not be written
constexpr int kExitUsage = 2;

struct RenderJob {
  std::string module;
  std::string output;  // a file, or "-" for raw samples on standard output
  SoundFileFormat format = SoundFileFormat::kWav;
};

struct RenderOutcome {
  int status = kExitOk;  // an exit code; 128 + the signal's number when one stopped the render
  double seconds = 0;    // of sound written
};

// Messages go to standard error, or, given `messages`, are added there, a line each. One render
// reaches nothing that another may be reaching: several run at once on threads of their own.
RenderOutcome RenderModule(const RenderJob& job, const RenderOptions& options, bool showProgress,
                           std::string* messages = nullptr);

}  // namespace trombulato::render
