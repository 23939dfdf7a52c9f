/*
 * Counts the cells whose effect a rule set leaves alone, over the distinct patterns among the
 * song's played orders, and puts the result into words. One table drives it: each cell is compared
 * with its entries and the counts are kept by table index. The rule set is looked at only when the
 * list is built from those counts, so the table's order is also the order of the list and its
 * text.
 */
#include "tools/common/effect_use.h"

#include <set>

namespace trombulato::tools {
namespace {

struct Unplayed {
  uint8_t command;
  int sub;  // the sub-command of E, or -1
  const char* effect;
  const char* name;
  bool card;     // the card rules leave it alone
  bool tracker;  // the tracker rules do
};

constexpr Unplayed kUnplayed[] = {
    {0x7, -1, "7", "tremolo", true, false},
    {0x8, -1, "8", "pan", true, false},
    {0xE, 0x0, "E0", "filter", true, true},
    {0xE, 0x3, "E3", "glissando", true, false},
    {0xE, 0x4, "E4", "vibrato waveform", true, false},
    {0xE, 0x5, "E5", "finetune", true, false},
    {0xE, 0x6, "E6", "pattern loop", true, false},
    {0xE, 0x7, "E7", "tremolo waveform", true, false},
    {0xE, 0x8, "E8", "pan", true, false},
    {0xE, 0xE, "EE", "pattern delay", true, false},
    {0xE, 0xF, "EF", "invert loop", true, true},
};

}  // namespace

std::vector<IgnoredEffect> IgnoredEffects(std::span<const uint8_t> bytes,
                                          const ModuleSummary& module, SongRuleSet rules) {
  int cells[sizeof kUnplayed / sizeof kUnplayed[0]] = {};
  // A set, so that a pattern the orders name twice is read once: orders 0, 1, 0 give patterns 0
  // and 1.
  std::set<int> patterns(module.orders, module.orders + module.playedLength());
  for (const int pattern : patterns) {
    for (int row = 0; row < kRowsPerPattern; ++row) {
      for (int channel = 0; channel < module.channels; ++channel) {
        const PatternCell cell = ReadPatternCell(bytes, module, pattern, row, channel);
        for (size_t i = 0; i < sizeof kUnplayed / sizeof kUnplayed[0]; ++i) {
          const Unplayed& u = kUnplayed[i];
          // E's sub-command is the parameter's high half: E with 0x63 gives 6, the pattern loop.
          // Entries with sub -1 match whatever the parameter is, 0 included.
          if (cell.command == u.command && (u.sub < 0 || cell.parameter >> 4 == u.sub)) ++cells[i];
        }
      }
    }
  }
  std::vector<IgnoredEffect> ignored;
  for (size_t i = 0; i < sizeof kUnplayed / sizeof kUnplayed[0]; ++i) {
    const Unplayed& u = kUnplayed[i];
    const bool left = rules == SongRuleSet::kTracker ? u.tracker : u.card;
    if (left && cells[i] > 0) ignored.push_back({u.effect, u.name, cells[i]});
  }
  return ignored;
}

std::string IgnoredEffectsText(const std::vector<IgnoredEffect>& ignored) {
  std::string text;
  for (const IgnoredEffect& e : ignored) {
    if (!text.empty()) text += ", ";
    text += e.effect + " " + e.name + " \u00d7" + std::to_string(e.cells);
  }
  return text;
}

}  // namespace trombulato::tools
