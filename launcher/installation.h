#pragma once
// Where the software card sits on the emulated bus: at the base port "ULTRASND" names, as on a
// real installation whose card was jumpered to match the variable.

#include <cstdint>
#include <string_view>

namespace trombulato {

// The port the variable names when a card can be set to it (0x210 to 0x260 in steps of 0x10);
// the card's factory setting 0x220 otherwise. A variable naming another port thus finds no card,
// as it would on a real machine.
uint16_t InstalledCardPort(std::string_view ultrasnd);

}  // namespace trombulato
