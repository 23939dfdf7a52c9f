/*
 * Turns one playlist path into an entry ready to play, or into a message saying why not. Each step
 * needs the one before it: the file is read, recognised, its header summarised, the start place
 * checked against the song, and the song measured. The facts for display are filled in only after
 * all of that. A failure can leave the entry half filled, so Session::Open makes a new one for
 * each try.
 */
#include "tools/play/module_entry.h"

#include <filesystem>

#include "tools/common/module_format.h"
#include "tools/common/song_duration.h"
#include "tools/common/visible_name.h"

namespace trombulato::play {

bool PrepareModule(const std::string& path, const PlayOptions& o, bool ascii, ModuleEntry* entry,
                   std::string* message) {
  const auto shown = [ascii](const std::string& text) {
    const std::string visible = tools::VisibleName(text);
    return ascii ? AsciiOnly(visible) : visible;
  };
  const std::string name = shown(path);
  entry->path = path;
  entry->shown = name;
  std::string why;
  if (!tools::ReadModuleFile(path, &entry->file, &why)) {
    *message = "cannot open " + name + ": " + why;
    return false;
  }
  const auto& bytes = entry->file.bytes;
  // Forcing skips only the recognition; the header, start and measuring checks below can still
  // refuse the file.
  if (!o.force) {
    const tools::ModuleRecognition recognition = tools::RecogniseModule(bytes);
    if (recognition.verdict != tools::ModuleVerdict::kPlayable) {
      *message = "cannot load " + name + ": " + tools::RefusalText(recognition);
      return false;
    }
  }
  ModuleFacts& f = entry->facts;
  if (!tools::ReadModuleSummary(bytes, &f.summary)) {
    *message = "cannot load " + name + ": the file is shorter than a module's header";
    return false;
  }
  if (!tools::StartFitsSong(o.playback.plan, f.summary, &why)) {
    *message = name + ": " + why;
    return false;
  }
  const tools::SongDuration duration = tools::MeasureSong(bytes, path, o.playback.plan);
  if (!duration.loaded) {
    *message = "cannot load " + name + ": " + duration.loadError;
    return false;
  }
  // The header names the file without its folders; messages name it as it was given.
  f.file = shown(std::filesystem::path(path).filename().string());
  f.title = shown(f.summary.title);
  f.format = shown(f.summary.FormatName());
  f.channels = f.summary.channels;
  f.songLength = f.summary.playedLength();
  // Cleared first, so that an entry prepared twice does not list its names twice.
  f.sampleNames.clear();
  for (const tools::SampleSummary& s : f.summary.samples) f.sampleNames.push_back(shown(s.name));
  f.duration = duration.seconds;
  f.endless = o.playback.plan.Passes() == 0;
  // A view of entry->file, not of a local: Session moves the unique_ptr, never the entry itself.
  f.bytes = bytes;
  return true;
}

}  // namespace trombulato::play
