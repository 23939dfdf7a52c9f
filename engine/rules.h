#pragma once
// A rule set the song can play by instead of the card's own rules. The timer service runs the
// card rules' song tick and voice stage directly while a Player names no rule set; a rule set
// replaces both, and starts itself at every install of the timer service.

#include "engine/state/player.h"

namespace trombulato {

struct SongRules {
  void (*start)(Player& p);       // in TimerInstall, interrupts off, after the start rate is set
  void (*songTick)(Player& p);    // a carry of the tempo accumulator
  void (*voiceStage)(Player& p);  // the fifth interrupt after a tick
};

}  // namespace trombulato
