#include "player/rules/song_rules.h"

#include "engine/tracker/tracker_rules.h"

namespace trombulato {

bool ChooseSongRules(PlayerControl& c, SongRuleSet rules) {
  // The timer interrupt reads the rules at every tick: they change only while it is not installed.
  if (c.playing) return false;
  c.player.rules = rules == SongRuleSet::kTracker ? &trackerRules : nullptr;
  return true;
}

SongRuleSet ChosenSongRules(const PlayerControl& c) {
  return c.player.rules == &trackerRules ? SongRuleSet::kTracker : SongRuleSet::kCard;
}

std::string_view SongRuleSetName(SongRuleSet rules) {
  return rules == SongRuleSet::kTracker ? "tracker" : "card";
}

std::optional<SongRuleSet> SongRuleSetNamed(std::string_view name) {
  if (name == "card") return SongRuleSet::kCard;
  if (name == "tracker") return SongRuleSet::kTracker;
  return std::nullopt;
}

}  // namespace trombulato
