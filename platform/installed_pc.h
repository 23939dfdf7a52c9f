#pragma once
// The emulated PC as a machine is put together: the software card installed at the base port the
// "ULTRASND" variable names, as on a real installation whose card was jumpered to match it, and
// attached as the source of the machine's sound.

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "platform/gf1/gf1.h"
#include "platform/pc.h"

namespace trombulato {

// The port a value such as "240,1,1,7,5" names when a card can be jumpered to it (0x210 to 0x260
// in steps of 0x10: the second character a digit 1..6, a comma in fourth place); the card's factory
// setting 0x220 otherwise. A variable naming another port thus finds no card, as it would on a
// real machine.
uint16_t InstalledCardPort(std::string_view ultrasnd);

struct InstalledPc {
  explicit InstalledPc(Dos& dos);

  EmulatedPc pc;
  Gf1Card card;  // after the machine, so that it goes first
};

}  // namespace trombulato
