#pragma once
// Where the software card sits on the emulated bus: at the base port "ULTRASND" names, as on a
// real installation whose card was jumpered to match the variable.

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"

namespace trombulato {

// The port the variable names when a card can be set to it (0x210 to 0x260 in steps of 0x10);
// the card's factory setting 0x220 otherwise. A variable naming another port thus finds no card,
// as it would on a real machine.
uint16_t InstalledCardPort(std::string_view ultrasnd);

// The emulated PC with the software card installed at the port that "ULTRASND" (read through
// `dos`) names, and attached as the source of the machine's sound.
struct InstalledPc {
  explicit InstalledPc(Dos& dos);

  EmulatedPc pc;
  Gf1Card card;  // after the machine, so that it goes first
};

}  // namespace trombulato
