#include "tools/render/info_command.h"

#include <cstdio>
#include <string>

#include "host/signals.h"
#include "tools/common/module_file.h"
#include "tools/common/module_format.h"
#include "tools/common/visible_name.h"
#include "tools/render/info_report.h"
#include "tools/render/render_session.h"

namespace trombulato::render {
namespace {

bool Report(const std::string& path, const RenderOptions& o, ModuleReport* report) {
  const std::string shown = tools::VisibleName(path);
  tools::ModuleFile file;
  std::string why;
  if (!tools::ReadModuleFile(path, &file, &why)) {
    std::fprintf(stderr, "trombulato-render: cannot open %s: %s\n", shown.c_str(), why.c_str());
    return false;
  }
  if (!o.force) {
    const tools::ModuleRecognition recognition = tools::RecogniseModule(file.bytes);
    if (recognition.verdict != tools::ModuleVerdict::kPlayable) {
      std::fprintf(stderr, "trombulato-render: cannot load %s: %s\n", shown.c_str(),
                   tools::RefusalText(recognition).c_str());
      return false;
    }
  }
  report->path = path;
  report->duration = tools::MeasureSong(file.bytes, path);
  if (!report->duration.loaded || !tools::ReadModuleSummary(file.bytes, &report->summary)) {
    std::fprintf(stderr, "trombulato-render: cannot load %s: %s\n", shown.c_str(),
                 report->duration.loadError.c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunInfo(const RenderOptions& o) {
  bool failed = false;
  bool first = true;
  for (const std::string& path : o.modules) {
    if (StopSignalCaught() != 0) return StopSignalExitCode(0);
    ModuleReport report;
    if (!Report(path, o, &report)) {
      failed = true;
      continue;
    }
    const std::string text = o.json ? InfoJson(report) : InfoText(report);
    if (!o.json && !first) std::fputc('\n', stdout);
    std::fputs(text.c_str(), stdout);
    first = false;
  }
  if (std::fflush(stdout) != 0) {
    std::perror("trombulato-render: standard output");
    return kExitFailed;
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace trombulato::render
