/*
 * Opens a module, measures its playing time and fills in the facts the screen shows. Facts are set
 * only after both earlier steps succeed, so a failure leaves them as they were, though the input
 * may already have been filled.
 */
#include "tools/play/module_entry.h"

#include <filesystem>

#include "tools/common/song_duration.h"
#include "tools/common/visible_name.h"

namespace trombulato::play {

bool PrepareModule(const std::string& path, const PlayOptions& o, bool ascii, ModuleEntry* entry,
                   std::string* message) {
  // Texts from the file go through here before display, first made visible, then ASCII if asked.
  const auto shown = [ascii](const std::string& text) {
    const std::string visible = tools::VisibleName(text);
    return ascii ? AsciiOnly(visible) : visible;
  };
  if (!tools::OpenModuleInput(path, shown(path), o.force, &entry->input, message)) return false;
  const tools::SongDuration duration = tools::MeasureSong(entry->input, o.playback);
  if (!duration.loaded) {
    *message = duration.message;
    return false;
  }
  // A reference, not a copy: the facts' bytes must point into the entry's own storage, which
  // outlives this call.
  const auto& bytes = entry->input.file.bytes;
  ModuleFacts& f = entry->facts;
  // A module that loaded has a whole header.
  tools::ReadModuleSummary(bytes, &f.summary);
  // The header names the file without its folders; messages name it as it was given.
  f.file = shown(std::filesystem::path(path).filename().string());
  f.title = shown(f.summary.title);
  f.format = shown(f.summary.FormatName());
  f.channels = f.summary.channels;
  f.songLength = f.summary.playedLength();
  // Cleared first, so an entry prepared again does not gather the names of both modules.
  f.sampleNames.clear();
  for (const tools::SampleSummary& s : f.summary.samples) f.sampleNames.push_back(shown(s.name));
  f.duration = duration.seconds;
  f.endless = o.playback.plan.Passes() == 0;
  f.bytes = bytes;
  return true;
}

}  // namespace trombulato::play
