#pragma once
// Which rules a host's music plays by: the card's own (what every player starts with, and what the
// launcher always plays) or the tracker rules, the song as the trackers play it. The choice holds
// from the next StartMusic on, for every song after it, until it is made again.

#include <optional>
#include <string_view>

#include "player/control.h"

namespace trombulato {

enum class SongRuleSet { kCard, kTracker };

// Only while the music does not play (Idle or Loaded); while it plays it does nothing, and false
// says so.
bool ChooseSongRules(PlayerControl& c, SongRuleSet rules);
SongRuleSet ChosenSongRules(const PlayerControl& c);

// The one that is not `rules`.
inline SongRuleSet OtherSongRules(SongRuleSet rules) {
  return rules == SongRuleSet::kCard ? SongRuleSet::kTracker : SongRuleSet::kCard;
}

// "card" and "tracker", as the tools' options name them.
std::string_view SongRuleSetName(SongRuleSet rules);
std::optional<SongRuleSet> SongRuleSetNamed(std::string_view name);

}  // namespace trombulato
