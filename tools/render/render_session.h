#pragma once
// One render from the module to the sound file, as a host program drives the player: the file
// read and recognised, the machine set up, the load, the outputs made, then the song in virtual
// time until the length is reached or the song has played its passes.

#include <string>

#include "platform/audio/file_sink.h"
#include "tools/common/tool_streams.h"
#include "tools/render/render_options.h"

namespace trombulato::render {

using tools::kExitFailed;  // the module did not load, or an output could not be written
using tools::kExitOk;
using tools::kExitUsage;

struct RenderJob {
  std::string module;
  std::string output;  // a file, or "-" for the output stream
  SoundFileFormat format = SoundFileFormat::kWav;
  int channel = -1;  // --split-channels: only this channel (from 0) is heard
};

struct RenderOutcome {
  int status = kExitOk;  // an exit code; 128 + the signal's number when one stopped the render
  double seconds = 0;    // of sound written
};

// Messages go to the error stream, raw samples ("-") to the output stream.
RenderOutcome RenderModule(const RenderJob& job, const RenderOptions& options, bool showProgress,
                           const tools::ToolStreams& io);

}  // namespace trombulato::render
