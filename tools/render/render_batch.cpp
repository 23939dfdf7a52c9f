#include "tools/render/render_batch.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "tools/common/front_door.h"
#include "tools/common/machine_time.h"
#include "tools/common/module_info.h"
#include "tools/common/visible_name.h"
#include "tools/render/output_format.h"
#include "tools/render/sound_output.h"

namespace trombulato::render {
namespace {

namespace fs = std::filesystem;
using tools::VisibleName;

int Failure(const tools::ToolStreams& io, const std::string& text) {
  io.Complain(text);
  return kExitFailed;
}

// A folder by its slash, or one that is there already.
bool IsFolder(const std::string& output) {
  std::error_code error;
  return output.ends_with('/') || fs::is_directory(output, error);
}

int CheckRate(const RenderOptions& o, SoundFileFormat format, const std::string& name,
              const tools::ToolStreams& io) {
  std::string why;
  if (o.rate != 0 && !FormatTakesRate(format, o.rate, &why)) {
    return io.Usage(VisibleName(name) + ": " + why);
  }
  return kExitOk;
}

// The cores this process may run on.
unsigned UsableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// --quality is the lossy formats' own.
int CheckQuality(const RenderOptions& o, SoundFileFormat format, const tools::ToolStreams& io) {
  const bool lossy = format == SoundFileFormat::kMp3 || format == SoundFileFormat::kOggVorbis ||
                     format == SoundFileFormat::kOpus;
  if (o.quality >= 0 && !lossy) {
    return io.Usage("--quality goes with mp3, ogg and opus, not " +
                    std::string(EndingOf(format)).substr(1));
  }
  return kExitOk;
}

}  // namespace

namespace {

// --split-channels: each job as one job a channel, "song.wav" as "song-ch1.wav" and so on, for
// the channels the module has that --mute and --solo leave heard. A module whose header cannot
// be read keeps its one job, which then says why it does not render.
std::vector<RenderJob> SplitByChannel(const std::vector<RenderJob>& jobs, const RenderOptions& o) {
  std::vector<RenderJob> split;
  for (const RenderJob& job : jobs) {
    tools::ModuleInput input;
    std::string message;
    tools::ModuleSummary summary;
    if (!tools::ReadModuleInput(job.module, VisibleName(job.module), &input, &message) ||
        !tools::ReadModuleSummary(input.file.bytes, &summary)) {
      split.push_back(job);
      continue;
    }
    const fs::path output(job.output);
    for (int c = 0; c < summary.channels && c < 8; ++c) {
      if ((o.playback.MutedVoices() >> c & 1) != 0) continue;
      RenderJob one = job;
      one.channel = c;
      one.output = (output.parent_path() / (output.stem().string() + "-ch" + std::to_string(c + 1) +
                                            output.extension().string()))
                       .string();
      split.push_back(one);
    }
  }
  return split;
}

int PlanWholeJobs(const RenderOptions& o, std::vector<RenderJob>* jobs,
                  const tools::ToolStreams& io);

}  // namespace

int PlanJobs(const RenderOptions& o, std::vector<RenderJob>* jobs, const tools::ToolStreams& io) {
  if (o.splitChannels) {
    if (o.output == "-")
      return io.Usage(
          "--split-channels writes a file for each channel: name one, or a folder, with -o");
    if (!o.tracePath.empty() || !o.ticksPath.empty()) {
      return io.Usage(
          "--split-channels writes a file for each channel: --trace and --ticks take one");
    }
  }
  std::vector<RenderJob> whole;
  if (const int status = PlanWholeJobs(o, &whole, io); status != kExitOk) return status;
  *jobs = o.splitChannels ? SplitByChannel(whole, o) : whole;
  return kExitOk;
}

namespace {

int PlanWholeJobs(const RenderOptions& o, std::vector<RenderJob>* jobs,
                  const tools::ToolStreams& io) {
  if (o.output == "-") {
    if (o.modules.size() > 1) return io.Usage("-o - takes one module; give -o DIR/ for several");
    if (o.format && !FormatStreams(*o.format)) {
      return io.Usage("-o - cannot take " + std::string(EndingOf(*o.format)).substr(1) +
                      ", whose header needs the length: name a file (the streams are raw, wav, "
                      "flac, ogg, opus and mp3)");
    }
    if (tools::ToolStreams::IsTerminal(io.out)) {
      return Failure(io,
                     "standard output is a terminal: the sound goes there only through a pipe or "
                     "a redirection (or name a file with -o)");
    }
    const SoundFileFormat format = o.format.value_or(SoundFileFormat::kRaw);
    if (const int status = CheckRate(o, format, "-", io); status != kExitOk) return status;
    if (const int status = CheckQuality(o, format, io); status != kExitOk) return status;
    jobs->push_back({o.modules[0], "-", format});
    return kExitOk;
  }
  if (!IsFolder(o.output)) {
    if (o.modules.size() > 1) {
      return io.Usage("several modules go into a folder: give -o DIR/ (" + VisibleName(o.output) +
                      " names one file)");
    }
    bool hasEnding = false;
    std::optional<SoundFileFormat> format = o.format;
    if (!format) format = FormatByEnding(o.output, &hasEnding);
    if (!format && hasEnding) {
      return io.Usage("the ending of " + VisibleName(o.output) +
                      " names no format; the endings are " + FormatList() + " (or give --format)");
    }
    const SoundFileFormat chosen = format.value_or(SoundFileFormat::kWav);
    if (const int status = CheckRate(o, chosen, o.output, io); status != kExitOk) return status;
    if (const int status = CheckQuality(o, chosen, io); status != kExitOk) return status;
    jobs->push_back({o.modules[0], o.output, chosen});
    return kExitOk;
  }
  if (!o.tracePath.empty() || !o.ticksPath.empty()) {
    return io.Usage("--trace and --ticks take one module and one output file");
  }
  const SoundFileFormat format = o.format.value_or(SoundFileFormat::kWav);
  const fs::path folder(o.output);
  if (const int status = CheckRate(o, format, o.output, io); status != kExitOk) return status;
  if (const int status = CheckQuality(o, format, io); status != kExitOk) return status;
  std::error_code error;
  if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
    return Failure(io, "cannot make the folder " + VisibleName(o.output) + ": " + error.message());
  }
  std::set<std::string> names;
  for (const std::string& module : o.modules) {
    const std::string name = (folder / fs::path(module).stem()).string() + EndingOf(format);
    if (!names.insert(name).second) {
      return io.Usage("two modules would both be written to " + VisibleName(name));
    }
    jobs->push_back({module, name, format});
  }
  return kExitOk;
}

}  // namespace

int RunJobs(const std::vector<RenderJob>& jobs, const RenderOptions& o,
            const tools::ToolStreams& io) {
  if (jobs.size() == 1) {
    const bool progress =
        jobs[0].output != "-" && !io.quiet() && tools::ToolStreams::IsTerminal(io.err);
    const RenderOutcome outcome = RenderModule(jobs[0], o, progress, io);
    if (outcome.status == kExitOk) {
      io.Detail(
          VisibleName(jobs[0].module) + " -> " +
          (jobs[0].output == "-" ? std::string("standard output") : VisibleName(jobs[0].output)) +
          " (" + tools::ClockText(outcome.seconds, true) + ")");
    }
    return outcome.status;
  }
  // Several: up to --jobs at once, each on a thread of its own and saying what it says into a
  // text of its own, told with its line in the modules' order as the renders before it are done.
  // A failure stops nothing; a stop signal lets no further render start.
  struct Done {
    bool ready = false;
    RenderOutcome outcome;
    std::string messages;
  };
  std::vector<Done> done(jobs.size());
  std::mutex lock;
  std::condition_variable finished;
  size_t next = 0;  // the next job to start, under the lock
  bool stopped = false;
  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::lock_guard guard(lock);
        if (next == jobs.size() || stopped) return;
        i = next++;
      }
      Done d;
      char* text = nullptr;
      size_t length = 0;
      std::FILE* said = open_memstream(&text, &length);
      tools::ToolStreams jobIo = io;
      if (said != nullptr) jobIo.err = said;
      d.outcome = RenderModule(jobs[i], o, false, jobIo);
      if (said != nullptr) {
        std::fclose(said);
        d.messages.assign(text, length);
        std::free(text);
      }
      d.ready = true;
      {
        std::lock_guard guard(lock);
        done[i] = std::move(d);
        if (done[i].outcome.status >= 128) stopped = true;
      }
      finished.notify_all();
    }
  };
  const size_t workers = std::min<size_t>(jobs.size(), o.jobs != 0 ? o.jobs : UsableCores());
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w) threads.emplace_back(work);

  size_t failed = 0;
  int signalled = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    Done d;
    {
      std::unique_lock guard(lock);
      // A job that no thread will start (after a stop) ends the lines.
      finished.wait(guard, [&] { return done[i].ready || (stopped && i >= next); });
      if (!done[i].ready) break;
      d = std::move(done[i]);
    }
    const RenderJob& job = jobs[i];
    std::fputs(d.messages.c_str(), io.err);
    // The line of each module follows the work; -q leaves it out (the errors above it stay).
    if (d.outcome.status == kExitOk) {
      if (!io.quiet()) {
        std::fprintf(io.err, "[%zu/%zu] %s -> %s (%s)\n", i + 1, jobs.size(),
                     VisibleName(job.module).c_str(), VisibleName(job.output).c_str(),
                     tools::ClockText(d.outcome.seconds, true).c_str());
      }
    } else {
      ++failed;
      if (!io.quiet()) {
        std::fprintf(io.err, "[%zu/%zu] %s failed\n", i + 1, jobs.size(),
                     VisibleName(job.module).c_str());
      }
    }
    if (d.outcome.status >= 128 && signalled == 0) signalled = d.outcome.status;
  }
  for (std::thread& t : threads) t.join();
  if (signalled != 0) return signalled;
  if (!io.quiet()) {
    std::fprintf(io.err, "%zu %s: %zu rendered, %zu failed\n", jobs.size(),
                 o.splitChannels ? "channels" : "modules", jobs.size() - failed, failed);
  }
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace trombulato::render
