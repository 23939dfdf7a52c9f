/*
 * Turns the module paths in the options into printed reports, one after the other, as text or as
 * JSON. Report opens a file, measures its song under two rule sets and gathers the summary and the
 * ignored effects into one ModuleReport, which RunInfo then has formatted and writes out. A module
 * that fails has its message sent to Complain and the loop goes on; the failure is remembered for
 * the exit code.
 */
#include "tools/render/info_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/signals.h"
#include "tools/common/front_door.h"
#include "tools/common/song_duration.h"
#include "tools/common/visible_name.h"
#include "tools/render/info_report.h"
#include "tools/render/render_session.h"

namespace trombulato::render {
namespace {

// False with what went wrong in `error` ("cannot load x.mod: ...").
bool Report(const std::string& path, const RenderOptions& o, ModuleReport* report,
            std::string* error) {
  tools::ModuleInput input;
  if (!tools::OpenModuleInput(path, tools::VisibleName(path), o.force, &input, error)) {
    return false;
  }
  report->path = path;
  report->variant = input.variant;
  report->rules = o.playback.rules;
  tools::PlaybackOptions options;
  options.rules = o.playback.rules;
  report->duration = tools::MeasureSong(input, options);
  if (!report->duration.loaded) {
    *error = report->duration.message;
    return false;
  }
  // The input opened above is measured a second time, with only the rules changed, so both lengths
  // come from the same bytes.
  options.rules = OtherSongRules(o.playback.rules);
  report->otherDuration = tools::MeasureSong(input, options);
  // A module that loaded has a whole header.
  tools::ReadModuleSummary(input.file.bytes, &report->summary);
  report->ignored = tools::IgnoredEffects(input.file.bytes, report->summary, report->rules);
  return true;
}

}  // namespace

int RunInfo(const RenderOptions& o, const tools::ToolStreams& io) {
  bool failed = false;
  bool first = true;
  for (const std::string& path : o.modules) {
    // Looked at before each module: reports already written stay, and the modules left are not
    // opened.
    if (StopSignalCaught() != 0) return StopSignalExitCode(0);
    ModuleReport report;
    std::string error;
    if (!Report(path, o, &report, &error)) {
      io.Complain(error);
      // A script reading the objects finds one for every module it asked about.
      if (o.json) std::fputs(InfoErrorJson(path, error).c_str(), io.out);
      failed = true;
      continue;
    }
    const std::string text = o.json ? InfoJson(report) : InfoText(report);
    // A blank line goes between text reports only; JSON stays one object to a line.
    if (!o.json && !first) std::fputc('\n', io.out);
    std::fputs(text.c_str(), io.out);
    first = false;
  }
  // Output is buffered, so a failed write may come to light only at this flush.
  if (std::fflush(io.out) != 0) {
    io.Complain(std::string("standard output: ") + std::strerror(errno));
    return kExitFailed;
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace trombulato::render
