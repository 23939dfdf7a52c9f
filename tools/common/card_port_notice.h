#pragma once
// The emulated card sits where a real one can be jumpered (0x210 to 0x260); a ULTRASND value
// that sends the player elsewhere finds no card there, as on a real machine, and the music is
// silent. Tools say so rather than render silence without a word.

#include <string>
#include <string_view>

namespace trombulato::tools {

// Empty when the player finds the card at the port the value names.
std::string CardPortNotice(std::string_view ultrasnd);

}  // namespace trombulato::tools
