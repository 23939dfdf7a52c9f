#include "tools/render/render_batch.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "tools/common/visible_name.h"
#include "tools/render/output_format.h"

namespace trombulato::render {
namespace {

namespace fs = std::filesystem;
using tools::VisibleName;

int Usage(const std::string& text) {
  std::fprintf(stderr, "trombulato-render: %s\nTry 'trombulato-render --help'.\n", text.c_str());
  return kExitUsage;
}

int Failure(const std::string& text) {
  std::fprintf(stderr, "trombulato-render: %s\n", text.c_str());
  return kExitFailed;
}

bool IsFolder(const std::string& output, size_t modules) {
  std::error_code error;
  return modules > 1 || output.ends_with('/') || fs::is_directory(output, error);
}

int CheckRate(const RenderOptions& o, SoundFileFormat format, const std::string& name) {
  std::string why;
  if (o.rate != 0 && !FormatTakesRate(format, o.rate, &why)) {
    return Usage(VisibleName(name) + ": " + why);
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

}  // namespace

int PlanJobs(const RenderOptions& o, std::vector<RenderJob>* jobs) {
  if (o.output == "-") {
    if (o.modules.size() > 1) return Usage("-o - takes one module; give -o DIR/ for several");
    if (o.format && *o.format != SoundFileFormat::kRaw) {
      return Usage("-o - writes raw samples only; name a file for --format " +
                   std::string(EndingOf(*o.format)).substr(1));
    }
    if (isatty(STDOUT_FILENO) == 1) {
      return Failure("standard output is a terminal: the sound goes there only through a pipe or "
                     "a redirection (or name a file with -o)");
    }
    jobs->push_back({o.modules[0], "-", SoundFileFormat::kRaw});
    return kExitOk;
  }
  if (!IsFolder(o.output, o.modules.size())) {
    bool hasEnding = false;
    std::optional<SoundFileFormat> format = o.format;
    if (!format) format = FormatByEnding(o.output, &hasEnding);
    if (!format && hasEnding) {
      return Usage("the ending of " + VisibleName(o.output) + " names no format; the endings are " +
                   FormatList() + " (or give --format)");
    }
    const SoundFileFormat chosen = format.value_or(SoundFileFormat::kWav);
    if (const int status = CheckRate(o, chosen, o.output); status != kExitOk) return status;
    jobs->push_back({o.modules[0], o.output, chosen});
    return kExitOk;
  }
  if (!o.tracePath.empty() || !o.ticksPath.empty()) {
    return Usage("--trace and --ticks take one module and one output file");
  }
  const SoundFileFormat format = o.format.value_or(SoundFileFormat::kWav);
  const fs::path folder(o.output);
  if (const int status = CheckRate(o, format, o.output); status != kExitOk) return status;
  std::error_code error;
  if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
    return Failure("cannot make the folder " + VisibleName(o.output) + ": " + error.message());
  }
  std::set<std::string> names;
  for (const std::string& module : o.modules) {
    const std::string name = (folder / fs::path(module).stem()).string() + EndingOf(format);
    if (!names.insert(name).second) {
      return Usage("two modules would both be written to " + VisibleName(name));
    }
    jobs->push_back({module, name, format});
  }
  return kExitOk;
}

int RunJobs(const std::vector<RenderJob>& jobs, const RenderOptions& o) {
  if (jobs.size() == 1) {
    const bool progress = jobs[0].output != "-" && isatty(STDERR_FILENO) == 1;
    return RenderModule(jobs[0], o, progress).status;
  }
  // Several: up to --jobs at once, each on a thread of its own with its messages kept; the lines
  // are told in the modules' order as the renders before them are done. A failure stops nothing;
  // a stop signal lets no further render start.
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
  const size_t workers = std::min<size_t>(jobs.size(), o.jobs != 0 ? o.jobs : UsableCores());
  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::lock_guard guard(lock);
        if (next == jobs.size() || stopped) return;
        i = next++;
      }
      Done d;
      d.outcome = RenderModule(jobs[i], o, false, &d.messages);
      d.ready = true;
      {
        std::lock_guard guard(lock);
        done[i] = std::move(d);
        if (done[i].outcome.status >= 128) stopped = true;
      }
      finished.notify_all();
    }
  };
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
    std::fputs(d.messages.c_str(), stderr);
    const int minutes = static_cast<int>(d.outcome.seconds) / 60;
    const double seconds = d.outcome.seconds - 60 * minutes;
    if (d.outcome.status == kExitOk) {
      std::fprintf(stderr, "[%zu/%zu] %s -> %s (%d:%04.1f)\n", i + 1, jobs.size(),
                   VisibleName(job.module).c_str(), VisibleName(job.output).c_str(), minutes,
                   seconds);
    } else {
      ++failed;
      std::fprintf(stderr, "[%zu/%zu] %s failed\n", i + 1, jobs.size(),
                   VisibleName(job.module).c_str());
    }
    if (d.outcome.status >= 128 && signalled == 0) signalled = d.outcome.status;
  }
  for (std::thread& t : threads) t.join();
  if (signalled != 0) return signalled;
  std::fprintf(stderr, "%zu modules: %zu rendered, %zu failed\n", jobs.size(), jobs.size() - failed,
               failed);
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace trombulato::render
