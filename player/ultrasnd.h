#pragma once
// The card's base port as the "ULTRASND" variable gives it.

#include <cstdint>
#include <string_view>

namespace trombulato {

constexpr uint16_t kDefaultBasePort = 0x220;
constexpr size_t kEnvValueLimit = 255;

// The port named by a value such as "220,1,1,7,5": 0x200 + 16 * (second character - '0'),
// modulo 65536. Only the length (at least four characters) and the comma in fourth place are
// checked; the digits are not. False when the value has another form, or names a port whose
// windows would lie on the timer or the interrupt controller.
bool PortFromUltrasnd(std::string_view value, uint16_t* port);

}  // namespace trombulato
