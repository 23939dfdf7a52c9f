#include "tools/render/render_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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
#include "tools/render/output_format.h"
#include "tools/render/progress_bar.h"
#include "tools/render/sound_output.h"

namespace trombulato::render {
namespace {

using tools::TickLine;
using tools::TraceBus;
using tools::VisibleName;

// The data of a WAV's plain header cannot pass this many bytes.
constexpr double kWavDataLimit = 4294967295.0 - 36;

RenderOutcome Failed() {
  return {kExitFailed, 0};
}

// No output may be the module, nor two outputs one file.
bool OutputsAreSafe(const RenderJob& job, const RenderOptions& o, const tools::FileIdentity& input,
                    const tools::ToolStreams& io) {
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
      io.Complain("will not write " + std::string(outputs[i].what) + " to " +
                  VisibleName(outputs[i].path) + ": it is the module " + VisibleName(job.module));
      return false;
    }
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (tools::SameExistingFile(outputs[i].path, outputs[j].path)) {
        io.Complain(std::string(outputs[i].what) + " and " + outputs[j].what +
                    " would both go to " + VisibleName(outputs[j].path));
        return false;
      }
    }
  }
  return true;
}

// A name of the module as a tag holds it: UTF-8 (a name that is none read as Latin-1), without
// control characters.
std::string TagText(const std::string& name) {
  std::string text = tools::IsUtf8(name) ? name : tools::Latin1Reading(name);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

// The module's title, its sample names as the comment (trackers' messages are written there, one
// name a line), and the program that wrote the file, where the format gets tags.
SoundFileExtras ExtrasOf(const tools::ModuleSummary& m, SoundFileFormat format,
                         const RenderOptions& o) {
  SoundFileExtras e;
  if (o.quality >= 0) e.compression = 1.0 - o.quality / 10.0;
  if (!TagsIn(format, o)) return e;
  e.title = TagText(m.title);
  for (const tools::SampleSummary& s : m.samples) {
    const std::string name = TagText(s.name);
    if (name.find_first_not_of(' ') == std::string::npos) continue;
    e.comment += (e.comment.empty() ? "" : "\n") + name;
  }
  e.software = std::string("trombulato-render ") + tools::ToolVersion();
  return e;
}

// The three files a render writes, made only once there is a song to write into them; none of
// them is left half-written.
class RenderFiles {
 public:
  RenderFiles(const RenderJob& job, const RenderOptions& o, const tools::ToolStreams& io)
      : job_(job), o_(o), io_(io) {}

  // False after a message; nothing is left then.
  bool Open(unsigned rate, tools::TraceBus* trace, const SoundFileExtras& extras) {
    // Past 4 GB a WAV needs the longer header of RF64.
    const bool mayPass4Gb = (o_.playback.plan.LongestHeard() + 1) * rate * 4 > kWavDataLimit;
    if (!sound.Open(job_.output, rate, job_.format, mayPass4Gb, io_.out, extras)) {
      io_.Complain("cannot write " + VisibleName(job_.output) + ": " + sound.error());
      return false;
    }
    std::string why;
    const bool tracing = trace != nullptr;
    if ((tracing && !trace_.Open(o_.tracePath, &why)) ||
        (!o_.ticksPath.empty() && !ticks_.Open(o_.ticksPath, &why))) {
      const bool traceFailed = tracing && !trace_.isOpen();
      io_.Complain(std::string("cannot write the ") + (traceFailed ? "trace" : "ticks") + " file " +
                   VisibleName(traceFailed ? o_.tracePath : o_.ticksPath) + ": " + why);
      sound.Close();
      sound.Remove();
      trace_.Discard();
      return false;
    }
    if (tracing) trace->WriteTo(&trace_);
    return true;
  }

  // After every song tick heard; false once a line could not be written.
  // Whether tick lines are written at all: a render without --ticks makes none.
  bool ticking() const { return ticks_.isOpen() && !ticksFailed_; }
  bool Tick(const std::string& line) {
    if (!ticks_.isOpen() || ticksFailed_) return !ticksFailed_;
    ticksFailed_ = !ticks_.Write(line.data(), line.size());
    return !ticksFailed_;
  }
  bool ticksFailed() const { return ticksFailed_; }

  // Completes the files; false after the messages, with every file removed, when any of them (or
  // the sound's road, `soundFailed`) could not be written to its end.
  bool Close(bool soundFailed, tools::TraceBus* trace) {
    if (!sound.Close()) soundFailed = true;
    // A reader that went away has read all it wanted.
    if (sound.readerGone()) soundFailed = false;
    if (trace != nullptr) trace->Flush();
    std::string traceWhy;
    std::string ticksWhy;
    const bool traceOk = trace_.Close(&traceWhy);
    const bool ticksOk = ticks_.Close(&ticksWhy);
    if (!soundFailed && traceOk && ticksOk) return true;
    if (soundFailed) {
      io_.Complain("could not write all of " + VisibleName(job_.output) + ": " + sound.error());
    }
    if (!traceOk) {
      io_.Complain("could not write all of the trace file " + VisibleName(o_.tracePath) + ": " +
                   traceWhy);
    }
    if (!ticksOk) {
      io_.Complain("could not write all of the ticks file " + VisibleName(o_.ticksPath) + ": " +
                   ticksWhy);
    }
    Remove();
    return false;
  }

  // Nothing half-written is left behind.
  void Remove() {
    sound.Remove();
    trace_.Discard();
    ticks_.Discard();
  }

  SoundOutput sound;

 private:
  const RenderJob& job_;
  const RenderOptions& o_;
  const tools::ToolStreams& io_;
  tools::TextOutput trace_;
  tools::TextOutput ticks_;
  bool ticksFailed_ = false;
};

// Of the next `frames` frames out of the chain, after the `converted` before them, how many fall in
// the part not heard (the way to a start, the seek); `converted` moves on past them.
size_t FramesNotHeard(const tools::SongSession& session, unsigned rate, uint64_t& converted,
                      size_t frames) {
  const uint64_t heardFrom = session.FramesInSeek(rate);
  const size_t skip = static_cast<size_t>(
      std::min<uint64_t>(heardFrom > converted ? heardFrom - converted : 0, frames));
  converted += frames;
  return skip;
}

}  // namespace

// The peak a render with these options would have at 0 dB, in dBFS (-inf for silence): a first
// pass, the same render but for where its frames go, made 20 dB softer so that no width and no
// overshoot of the conversion saturates it.
constexpr double kFirstPassGainDb = -20;

double RenderPeakDbfs(const tools::ModuleInput& input, RenderOptions o, unsigned rate) {
  o.playback.gainDb = kFirstPassGainDb;
  o.playback.limiter = tools::Limiter::kOff;
  tools::Rig rig(o.playback, tools::RigSetup{});
  tools::SongSession session(rig, o.playback);
  std::string message;
  if (!session.Load(input, &message)) return -INFINITY;
  int peak = 0;
  uint64_t converted = 0;
  tools::FrameChain chain(rig.pc(), *rig.card(), o.playback.shaping(), rate, o.resampler,
                          [&](const int16_t* stereo, size_t frames) {
                            const size_t skip = FramesNotHeard(session, rate, converted, frames);
                            for (size_t i = 2 * skip; i < 2 * frames; ++i) {
                              peak = std::max(peak, std::abs(int{stereo[i]}));
                            }
                            return true;
                          });
  session.Start();
  rig.pc().SetDeferredFrames(true);
  while (session.Step() && StopSignalCaught() == 0) {
  }
  session.Stop();
  chain.Finish();
  return peak == 0 ? -INFINITY : 20 * std::log10(peak / 32768.0) - kFirstPassGainDb;
}

RenderOutcome RenderModule(const RenderJob& job, const RenderOptions& asked, bool showProgress,
                           const tools::ToolStreams& io) {
  // One channel of --split-channels: that one alone, exactly as it sounds in the whole.
  RenderOptions o = asked;
  if (job.channel >= 0) {
    o.playback.mutedChannels = 0;
    o.playback.soloChannels = static_cast<uint8_t>(1u << job.channel);
  }
  tools::ModuleInput input;
  std::string message;
  if (!tools::ReadModuleInput(job.module, VisibleName(job.module), &input, &message)) {
    io.Complain(message);
    return Failed();
  }
  if (!OutputsAreSafe(job, o, input.file.identity, io)) return Failed();
  if (!tools::AcceptModuleInput(&input, o.force, &message)) {
    io.Complain(message);
    return Failed();
  }

  tools::Rig rig(o.playback, tools::RigSetup{.trace = !o.tracePath.empty()});
  const SharedPointers& shared = rig.shared();
  RenderFiles files(job, o, io);
  bool ticksBegun = false;
  bool ticksPassed = false;  // ticks were played unheard before the first line
  const tools::SongSession* playing = nullptr;
  tools::SongSession session(rig, o.playback, [&](const SongPosition& position, bool heard) {
    if (!heard) {
      ticksPassed = true;
      return;
    }
    if (!files.ticking()) return;
    std::string line;
    // A log that does not begin with the song's first tick (a start, a seek) says first where it
    // begins; one that does is the plain list of ticks it always was.
    if (!ticksBegun) {
      const PlayedRow first = playing->rowPlayed();
      if (ticksPassed || first.orderPos != 0 || first.row != 0)
        line = tools::TickLogHeader(std::filesystem::path(input.shown).filename().string(), first);
    }
    ticksBegun = true;
    files.Tick(line + TickLine(*shared.msCounter, position, shared.channels) + '\n');
  });
  playing = &session;
  if (!session.Load(input, &message)) {
    io.Complain(message);
    return Failed();
  }
  // Native: the rate the card runs at after its reset; frames only come once the music runs.
  const unsigned rate =
      o.rate != 0 ? o.rate : static_cast<unsigned>(std::lround(rig.card()->FrameRate()));
  if (std::string why; job.output != "-" && !FormatTakesRate(job.format, rate, &why)) {
    io.Complain(VisibleName(job.output) + ": " + why + " (give --rate)");
    return {kExitUsage, 0};
  }
  if (o.normalizeDbfs) {
    // The gain that brings the peak there, exact and so without the limiter; silence stays as it
    // is.
    const double peak = RenderPeakDbfs(input, o, rate);
    o.playback.gainDb =
        std::isfinite(peak)
            ? std::clamp(*o.normalizeDbfs - peak, tools::kLowestGainDb, tools::kHighestGainDb)
            : 0;
    o.playback.limiter = tools::Limiter::kOff;
    if (io.verbose()) {
      char text[96];
      std::snprintf(text, sizeof text, ": peak %.2f dBFS, gain %+.2f dB", peak, o.playback.gainDb);
      io.Detail(input.shown + text);
    }
  }
  tools::TraceBus* trace = rig.trace();
  if (!files.Open(rate, trace, ExtrasOf(session.module(), job.format, o))) return Failed();
  if (io.verbose()) {
    const tools::ModuleSummary& m = session.module();
    io.Detail(
        input.shown + ": " + m.FormatName() + ", " + std::to_string(m.channels) + " channels, to " +
        (job.output == "-" ? std::string("standard output") : VisibleName(job.output)) + " as " +
        std::string(EndingOf(job.format)).substr(1) + " at " + std::to_string(rate) + " Hz");
  }

  // The card's sound shaped, converted and written: the frames of a seek (and of the way to a
  // start) are made as a plain render's are, and not written, so that what follows is exactly the
  // rest of a plain render. Where the part not heard ends is known only once the start is reached.
  uint64_t converted = 0;  // frames out of the chain so far
  tools::FrameChain chain(rig.pc(), *rig.card(), o.playback.shaping(), rate, o.resampler,
                          [&](const int16_t* stereo, size_t frames) {
                            const size_t skip = FramesNotHeard(session, rate, converted, frames);
                            return frames == skip ||
                                   files.sound.Write(stereo + 2 * skip, frames - skip);
                          });
  session.Start();
  if (!session.notice().empty()) io.Note(input.shown + ": " + session.notice());
  // The run goes in 1 ms steps; the card is rendered in larger pieces, when it is next reached.
  rig.pc().SetDeferredFrames(true);
  ProgressBar progress(io.err, showProgress);
  const double total = o.playback.plan.seconds;
  while (session.Step() && !chain.failed() && !(trace != nullptr && trace->failed()) &&
         !files.ticksFailed() && StopSignalCaught() == 0) {
    if (showProgress) progress.Show(session.heardSeconds(), total);
  }
  progress.Finish();
  session.Stop();
  const bool soundFailed = !chain.Finish();
  const bool nothingHeard =
      files.sound.framesWritten() == 0 && session.songOver() && o.playback.plan.seekSeconds > 0;
  const bool closed = files.Close(soundFailed, trace);
  if (nothingHeard) {
    io.Complain(input.shown + ": the song ends at " +
                tools::ClockText(tools::SecondsOf(session.elapsed()), true) +
                ", before the --seek point");
    files.Remove();
  }
  if (!closed || nothingHeard) return Failed();

  const double seconds = double(files.sound.framesWritten()) / rate;
  if (files.sound.readerGone()) {
    io.Detail("standard output's reader closed it after " + tools::ClockText(seconds, true));
    return {kExitOk, seconds};
  }
  if (const int signal = StopSignalCaught(); signal != 0) {
    io.Complain(std::string("stopped by ") + StopSignalName(signal) + ": " +
                (job.output == "-" ? std::string("standard output") : VisibleName(job.output)) +
                " holds the " + tools::ClockText(seconds, true) + " rendered");
    return {128 + signal, seconds};
  }
  return {kExitOk, seconds};
}

}  // namespace trombulato::render
