#pragma once
// What a song uses that a rule set leaves alone, from the patterns it plays: the card rules play
// no tremolo, pans, waveforms, glissando, set finetune, pattern loop or pattern delay; the tracker
// rules play all but the Amiga's filter (E0x) and invert loop (EFx).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "player/rules/song_rules.h"
#include "tools/common/module_info.h"

namespace trombulato::tools {

struct IgnoredEffect {
  std::string effect;  // "7", "E6"
  std::string name;    // "tremolo", "pattern loop"
  int cells = 0;       // cells that hold it in the patterns the song plays (each pattern once)
};

// In the order of the commands, E's after 8.
std::vector<IgnoredEffect> IgnoredEffects(std::span<const uint8_t> bytes,
                                          const ModuleSummary& module, SongRuleSet rules);

// "E6 pattern loop ×12, EE pattern delay ×3"; empty for none.
std::string IgnoredEffectsText(const std::vector<IgnoredEffect>& ignored);

}  // namespace trombulato::tools
