#include "tools/render/render_batch.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "tools/common/visible_name.h"
#include "tools/render/output_format.h"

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

}  // namespace

int PlanJobs(const RenderOptions& o, std::vector<RenderJob>* jobs,
             const tools::ToolStreams& io) {
  if (o.output == "-") {
    if (o.modules.size() > 1) return io.Usage("-o - takes one module; give -o DIR/ for several");
    if (o.format && *o.format != SoundFileFormat::kRaw) {
      return io.Usage("-o - writes raw samples only; name a file for --format " +
                   std::string(EndingOf(*o.format)).substr(1));
    }
    if (tools::ToolStreams::IsTerminal(io.out)) {
      return Failure(io, "standard output is a terminal: the sound goes there only through a pipe or "
                     "a redirection (or name a file with -o)");
    }
    jobs->push_back({o.modules[0], "-", SoundFileFormat::kRaw});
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
      return io.Usage("the ending of " + VisibleName(o.output) + " names no format; the endings are " +
                   FormatList() + " (or give --format)");
    }
    const SoundFileFormat chosen = format.value_or(SoundFileFormat::kWav);
    if (const int status = CheckRate(o, chosen, o.output, io); status != kExitOk) return status;
    jobs->push_back({o.modules[0], o.output, chosen});
    return kExitOk;
  }
  if (!o.tracePath.empty() || !o.ticksPath.empty()) {
    return io.Usage("--trace and --ticks take one module and one output file");
  }
  const SoundFileFormat format = o.format.value_or(SoundFileFormat::kWav);
  const fs::path folder(o.output);
  if (const int status = CheckRate(o, format, o.output, io); status != kExitOk) return status;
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

int RunJobs(const std::vector<RenderJob>& jobs, const RenderOptions& o,
            const tools::ToolStreams& io) {
  const bool several = jobs.size() > 1;
  const bool progress = !several && jobs[0].output != "-" && tools::ToolStreams::IsTerminal(io.err);
  size_t failed = 0;
  size_t done = 0;
  int last = kExitOk;
  for (const RenderJob& job : jobs) {
    const RenderOutcome outcome = RenderModule(job, o, progress, io);
    ++done;
    last = outcome.status;
    if (outcome.status != kExitOk) ++failed;
    if (several) {
      const int minutes = static_cast<int>(outcome.seconds) / 60;
      const double seconds = outcome.seconds - 60 * minutes;
      if (outcome.status == kExitOk) {
        std::fprintf(io.err, "[%zu/%zu] %s -> %s (%d:%04.1f)\n", done, jobs.size(),
                     VisibleName(job.module).c_str(), VisibleName(job.output).c_str(), minutes,
                     seconds);
      } else {
        std::fprintf(io.err, "[%zu/%zu] %s failed\n", done, jobs.size(),
                     VisibleName(job.module).c_str());
      }
    }
    if (outcome.status >= 128) return outcome.status;
  }
  if (!several) return last;
  {
    std::fprintf(io.err, "%zu modules: %zu rendered, %zu failed\n", jobs.size(),
                 jobs.size() - failed, failed);
  }
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace trombulato::render
