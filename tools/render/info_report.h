#pragma once
// What --info prints about a module: aligned text for a terminal, or one JSON object (one line)
// for scripts. Names are shown with their control characters escaped, and those that are no UTF-8
// also as Latin-1 reads them.

#include <optional>
#include <string>

#include "tools/common/effect_use.h"
#include "tools/common/mod_variant.h"
#include "tools/common/module_info.h"
#include "tools/common/song_duration.h"

namespace trombulato::render {

struct ModuleReport {
  std::string path;
  tools::ModuleSummary summary;              // as played: a variant's in the player's layout
  std::optional<tools::ModVariant> variant;  // the variant the file is
  SongRuleSet rules = SongRuleSet::kCard;    // --rules: the ones `duration` and `ignored` are by
  tools::SongDuration duration;
  tools::SongDuration otherDuration;  // by the other rule set
  std::vector<tools::IgnoredEffect> ignored;
};

std::string InfoText(const ModuleReport& report);
std::string InfoJson(const ModuleReport& report);
// For a module that could not be reported: {"file": ..., "error": ...}.
std::string InfoErrorJson(const std::string& path, const std::string& error);

}  // namespace trombulato::render
