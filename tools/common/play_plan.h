#pragma once
// What the tools' playing options mean, in one place: where the song starts (--start
// ORDER[:ROW]), how much of it is played and not heard (--seek S), how often it is played
// (--repeat N) and for how long at most (--seconds S).

#include <cstdint>
#include <string>

#include "tools/common/module_info.h"

namespace trombulato::tools {

// The longest a song plays when it never comes back to a row it has played, for each pass.
constexpr double kLongestPassSeconds = 30 * 60;
// The longest anything plays: a day.
constexpr double kLongestSeconds = 86400;

struct PlayPlan {
  bool startGiven = false;
  uint16_t startOrder = 0;
  uint16_t startRow = 0;
  double seekSeconds = 0;  // played in virtual time before anything is heard
  bool repeatGiven = false;
  int repeat = 0;      // passes after the first; -1: until the length
  double seconds = 0;  // the length heard; 0: by the loop rule

  // The passes after which the song is over (0: it is not over by looping).
  int Passes() const;
  // How long the part heard may last at most, in seconds.
  double LongestHeard() const;
};

// "ORDER" or "ORDER:ROW", both decimal. False with a reason.
bool ParseStart(const std::string& text, PlayPlan* plan, std::string* why);
// The start position within the song: an order position it plays and a row of a pattern.
bool StartFitsSong(const PlayPlan& plan, const ModuleSummary& module, std::string* why);

}  // namespace trombulato::tools
