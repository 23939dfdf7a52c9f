#pragma once
// The effect of a pattern cell or a channel as people read it: "vibrato 4/8", "porta ↑ 16",
// "vol slide +3", "arpeggio 3 7", in the player's own terms (a break row read as the player reads
// it, a volume as it is played), with the raw hex beside it for tracker users. Commands the player
// does not play are named with "(n/a)".

#include <cstdint>
#include <string>

namespace trombulato::tools {

// Empty for command 0 with parameter 0 (no effect). Numbers are decimal; `unicode` chooses the
// arrows ↑ and ↓ over "up" and "down".
std::string EffectName(uint8_t command, uint8_t parameter, bool unicode);

// The command digit and the parameter as trackers write them: "C30", "E9A".
std::string EffectHex(uint8_t command, uint8_t parameter);

}  // namespace trombulato::tools
