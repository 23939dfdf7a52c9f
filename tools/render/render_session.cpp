#include "tools/render/render_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/installed_pc.h"
#include "platform/audio/rate_converter.h"
#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/pc.h"
#include "player/control.h"
#include "player/load_error_text.h"
#include "player/song_position.h"
#include "tools/render/loop_detector.h"
#include "tools/render/progress_bar.h"
#include "tools/render/row_watch.h"
#include "tools/render/sound_output.h"
#include "tools/render/tick_log.h"
#include "tools/render/tick_observer.h"
#include "tools/render/trace_bus.h"

namespace trombulato::render {
namespace {

constexpr uint64_t kUnitsPerMs = kTimeUnitsPerSecond / 1000;
// The card's frames are gathered into batches of this many before each conversion: one run of
// the filter per batch instead of one per card call.
constexpr size_t kBatchFrames = 8192;

void Complain(const std::string& text) {
  std::fprintf(stderr, "trombulato-render: %s\n", text.c_str());
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a text output, or leaves it null when no name is given. False after a message.
bool OpenText(const std::string& path, const char* what, File* file) {
  if (path.empty()) return true;
  file->reset(std::fopen(path.c_str(), "w"));
  if (*file) return true;
  Complain(std::string("cannot write the ") + what + " file " + path + ": " + std::strerror(errno));
  return false;
}

// Closes a text output; false after a message when anything of it was not written.
bool CloseText(File& file, bool failedBefore, const std::string& path, const char* what) {
  if (!file) return true;
  const bool ok = !failedBefore && std::ferror(file.get()) == 0 && std::fclose(file.release()) == 0;
  if (!ok) Complain(std::string("could not write all of the ") + what + " file " + path);
  return ok;
}

}  // namespace

int RunRender(const RenderOptions& o) {
  HostDos dos;
  // The card is installed at the port the variable names, as a real one would be jumpered.
  if (o.ultrasnd) dos.SetEnv("ULTRASND", *o.ultrasnd);
  InstalledPc installed(dos);
  EmulatedPc& pc = installed.pc;
  Gf1Card& card = installed.card;

  File trace;
  File ticks;
  if (!OpenText(o.tracePath, "trace", &trace) || !OpenText(o.ticksPath, "ticks", &ticks)) {
    return kExitFailed;
  }
  TraceBus traceBus(pc.bus(), trace.get());
  PortBus& bus = trace ? static_cast<PortBus&>(traceBus) : pc.bus();

  PlayerControl control(bus, pc, dos);
  PlayerStartup(control);
  const SharedPointers& shared = control.sharedPointers;
  traceBus.WatchCounter(shared.msCounter);
  ResetPlayer(control);
  LoadModule(control, ShortString::From(o.module));
  if (!control.moduleLoaded) {
    // A refused name leaves loadError as it was (0 here: nothing was loaded before).
    const std::string reason = o.module.size() > kLongestModuleName
                                   ? "the name is longer than 254 characters"
                                   : LoadErrorText(*shared.loadError);
    Complain("cannot load " + o.module + ": " + reason);
    return kExitFailed;
  }

  // Native: the rate the card runs at after its reset; frames only come once the music runs.
  const unsigned rate = o.rate != 0 ? o.rate : static_cast<unsigned>(std::lround(card.FrameRate()));
  SoundOutput output;
  if (!output.Open(o.output, rate)) {
    Complain("cannot write " + o.output + ": " + output.error());
    StopMusic(control);
    return kExitFailed;
  }
  RateConverter converter(rate);
  // The card's frames go to the converter as they come; it gathers them and converts once per
  // batch, its output handed to the file from its own buffer.
  converter.SetGather(kBatchFrames);
  bool outputFailed = false;
  pc.SetFrameSink([&](const int16_t* stereo, size_t frames, unsigned divisor) {
    if (outputFailed) return;
    RateConverter::Output piece;
    if (!converter.Convert(stereo, frames, ChipRateForDivisor(divisor), piece) ||
        (piece.frames != 0 && !output.Write(piece.stereo, piece.frames))) {
      outputFailed = true;
    }
  });

  LoopDetector loops;
  RowWatch rows;
  bool looped = false;
  bool ticksFailed = false;
  TickObserver observer(pc, control, [&] {
    const SongPosition position = ReadSongPosition(control);
    if (ticks && !ticksFailed) {
      const std::string line = TickLine(*shared.msCounter, position, shared.channels);
      if (std::fprintf(ticks.get(), "%s\n", line.c_str()) < 0) ticksFailed = true;
    }
    if (rows.AfterTick(position) && o.seconds == 0 && loops.RowRead(position)) looped = true;
  });

  StartMusic(control);
  observer.Attach();
  // The run goes in 1 ms steps; the card is rendered in larger pieces, when it is next reached.
  pc.SetDeferredFrames(true);

  const double totalSeconds = o.seconds > 0 ? o.seconds : kLongestRenderSeconds;
  const uint64_t start = pc.now();
  const uint64_t end =
      start + static_cast<uint64_t>(std::llround(totalSeconds * kTimeUnitsPerSecond));
  ProgressBar progress(stderr, o.output != "-" && isatty(STDERR_FILENO) == 1);
  // Steps of a millisecond, so that a loop ends the sound within one interrupt of its row. A run
  // moves the machine's time on by exactly its length, so the time is counted here.
  for (uint64_t now = start;
       now < end && !looped && !outputFailed && !traceBus.failed() && !ticksFailed;) {
    const uint64_t step = std::min<uint64_t>(end - now, kUnitsPerMs);
    pc.RunFor(step);
    now += step;
    progress.Show(double(now - start) / kTimeUnitsPerSecond, o.seconds);
  }
  progress.Finish();

  observer.Detach();
  StopMusic(control);
  pc.FlushFrames();
  pc.SetFrameSink(nullptr);
  if (!outputFailed) {
    std::vector<int16_t> converted;
    converter.Finish(converted);
    if (!output.Write(converted.data(), converted.size() / 2)) outputFailed = true;
  }
  if (!output.Close()) outputFailed = true;
  bool ok = true;
  if (outputFailed) {
    Complain("could not write all of " + o.output + ": " + output.error());
    ok = false;
  }
  ok = CloseText(trace, traceBus.failed(), o.tracePath, "trace") && ok;
  ok = CloseText(ticks, ticksFailed, o.ticksPath, "ticks") && ok;
  return ok ? kExitOk : kExitFailed;
}

}  // namespace trombulato::render
