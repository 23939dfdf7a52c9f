#pragma once
// The name of the note a tracker period sounds, such as "C-2" or "F#3".

#include <cstdint>
#include <string>

namespace trombulato::play {

// The nearest note; "---" for period 0 (no note, or a cut one).
std::string NoteName(uint16_t period);

}  // namespace trombulato::play
