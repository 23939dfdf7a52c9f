#include "tools/render/render_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/signals.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"
#include "player/song_position.h"
#include "tools/common/frame_chain.h"
#include "tools/common/front_door.h"
#include "tools/common/machine_time.h"
#include "tools/common/output_file.h"
#include "tools/common/rig.h"
#include "tools/common/song_session.h"
#include "tools/common/tick_line.h"
#include "tools/common/trace_bus.h"
#include "tools/common/visible_name.h"
#include "tools/render/progress_bar.h"
#include "tools/render/sound_output.h"

namespace trombulato::render {
namespace {

using tools::TickLine;
using tools::TraceBus;
using tools::VisibleName;

// The data of a WAV's plain header cannot pass this many bytes.
constexpr double kWavDataLimit = 4294967295.0 - 36;

void Complain(const std::string& text) {
  std::fprintf(stderr, "trombulato-render: %s\n", text.c_str());
}

RenderOutcome Failed() {
  return {kExitFailed, 0};
}

std::string Clock(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%04.1f", static_cast<int>(seconds) / 60,
                std::fmod(seconds, 60.0));
  return text;
}

// No output may be the module, nor two outputs one file.
bool OutputsAreSafe(const RenderJob& job, const RenderOptions& o, const tools::FileIdentity& input) {
  struct Named {
    const std::string& path;
    const char* what;
  };
  std::vector<Named> outputs;
  if (job.output != "-") outputs.push_back({job.output, "the sound"});
  if (!o.tracePath.empty()) outputs.push_back({o.tracePath, "the trace"});
  if (!o.ticksPath.empty()) outputs.push_back({o.ticksPath, "the tick log"});
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (tools::IsTheInput(outputs[i].path, input)) {
      Complain("will not write " + std::string(outputs[i].what) + " to " +
               VisibleName(outputs[i].path) + ": it is the module " + VisibleName(job.module));
      return false;
    }
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (tools::SameExistingFile(outputs[i].path, outputs[j].path)) {
        Complain(std::string(outputs[i].what) + " and " + outputs[j].what + " would both go to " +
                 VisibleName(outputs[j].path));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

RenderOutcome RenderModule(const RenderJob& job, const RenderOptions& o, bool showProgress) {
  tools::ModuleInput input;
  std::string message;
  if (!tools::ReadModuleInput(job.module, VisibleName(job.module), &input, &message)) {
    Complain(message);
    return Failed();
  }
  if (!OutputsAreSafe(job, o, input.file.identity)) return Failed();
  if (!tools::AcceptModuleInput(input, o.force, &message)) {
    Complain(message);
    return Failed();
  }

  const bool tracing = !o.tracePath.empty();
  tools::Rig rig(o.playback, tools::RigSetup{.trace = tracing});
  const SharedPointers& shared = rig.shared();
  tools::TextOutput ticksFile;
  bool ticksFailed = false;
  tools::SongSession session(rig, o.playback, [&](const SongPosition& position, bool heard) {
    if (!heard || !ticksFile.isOpen() || ticksFailed) return;
    std::string line = TickLine(*shared.msCounter, position, shared.channels);
    line += '\n';
    ticksFailed = !ticksFile.Write(line.data(), line.size());
  });
  if (!session.Load(input, &message)) {
    Complain(message);
    return Failed();
  }

  // Native: the rate the card runs at after its reset; frames only come once the music runs.
  std::string why;
  const unsigned rate =
      o.rate != 0 ? o.rate : static_cast<unsigned>(std::lround(rig.card()->FrameRate()));
  if (job.output != "-" && !FormatTakesRate(job.format, rate, &why)) {
    Complain(VisibleName(job.output) + ": " + why + " (give --rate)");
    return {kExitUsage, 0};
  }
  // The files are made only now that there is a song to write into them.
  const bool mayPass4Gb = (o.playback.plan.LongestHeard() + 1) * rate * 4 > kWavDataLimit;
  SoundOutput output;
  tools::TextOutput traceFile;
  if (!output.Open(job.output, rate, job.format, mayPass4Gb)) {
    Complain("cannot write " + VisibleName(job.output) + ": " + output.error());
    return Failed();
  }
  if ((tracing && !traceFile.Open(o.tracePath, &why)) ||
      (!o.ticksPath.empty() && !ticksFile.Open(o.ticksPath, &why))) {
    const std::string& path = tracing && !traceFile.isOpen() ? o.tracePath : o.ticksPath;
    Complain(std::string("cannot write the ") + (&path == &o.tracePath ? "trace" : "ticks") +
             " file " + VisibleName(path) + ": " + why);
    output.Close();
    output.Remove();
    traceFile.Discard();
    return Failed();
  }
  tools::TraceBus* trace = rig.trace();
  if (trace != nullptr) trace->WriteTo(&traceFile);

  // The card's sound shaped, converted and written: a seek's frames are made as a plain
  // render's are, and not written, so that what follows is exactly the rest of a plain render.
  uint64_t unheard = session.FramesInSeek(rate);
  tools::FrameChain chain(rig.pc(), *rig.card(), o.playback.gainDb, o.playback.stereoPercent,
                          rate, o.resampler, [&](const int16_t* stereo, size_t frames) {
                            const size_t skip =
                                static_cast<size_t>(std::min<uint64_t>(unheard, frames));
                            unheard -= skip;
                            return frames == skip || output.Write(stereo + 2 * skip, frames - skip);
                          });

  session.Start();
  // The run goes in 1 ms steps; the card is rendered in larger pieces, when it is next reached.
  rig.pc().SetDeferredFrames(true);
  ProgressBar progress(stderr, showProgress);
  const double total = o.playback.plan.seconds;
  const auto traceFailed = [trace] { return trace != nullptr && trace->failed(); };
  while (session.Step() && !chain.failed() && !traceFailed() && !ticksFailed &&
         StopSignalCaught() == 0) {
    progress.Show(session.heardSeconds(), total);
  }
  progress.Finish();

  session.Stop();
  bool outputFailed = !chain.Finish();
  if (!output.Close()) outputFailed = true;
  if (trace != nullptr) trace->Flush();
  std::string traceWhy;
  const bool traceOk = traceFile.Close(&traceWhy);
  const bool ticksOk = ticksFile.Close(&why);

  const double seconds = double(output.framesWritten()) / rate;
  const bool nothingHeard = output.framesWritten() == 0 && session.songOver() &&
                            o.playback.plan.seekSeconds > 0;
  if (outputFailed || !traceOk || !ticksOk || nothingHeard) {
    if (outputFailed) {
      Complain("could not write all of " + VisibleName(job.output) + ": " + output.error());
    }
    if (!traceOk) Complain("could not write all of the trace file " + VisibleName(o.tracePath) +
                           ": " + traceWhy);
    if (!ticksOk) Complain("could not write all of the ticks file " + VisibleName(o.ticksPath) +
                           ": " + why);
    if (nothingHeard) {
      Complain(input.shown + ": the song ends at " + Clock(tools::SecondsOf(session.elapsed())) +
               ", before the --seek point");
    }
    // Nothing half-written is left behind.
    output.Remove();
    traceFile.Discard();
    ticksFile.Discard();
    return Failed();
  }
  if (const int signal = StopSignalCaught(); signal != 0) {
    Complain(std::string("stopped by ") + StopSignalName(signal) + ": " +
             (job.output == "-" ? std::string("standard output") : VisibleName(job.output)) +
             " holds the " + Clock(seconds) + " rendered");
    return {128 + signal, seconds};
  }
  return {kExitOk, seconds};
}

}  // namespace trombulato::render
