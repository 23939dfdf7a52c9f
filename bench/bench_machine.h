#pragma once
// The player as a host program runs it, on the emulated PC with the software card, with a counting
// bus between the system's code and the machine's ports.

#include <string>

#include "bench/counting_bus.h"
#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/pc.h"
#include "player/control.h"

namespace trombulato::bench {

struct BenchMachine {
  // withAudio: the card's frames fall on the machine's timeline (else only interrupts run).
  // counting: the player's accesses go through `bus` and are counted (a little slower).
  explicit BenchMachine(bool withAudio = true, bool counting = false)
      : control(counting ? static_cast<PortBus&>(bus) : pc.bus(), pc, dos) {
    card.MapOn(pc.bus());
    if (withAudio) pc.AttachAudio(&card);
    pc.SetOneThread(true);  // as the renderer runs it: this thread alone
    PlayerStartup(control);
    ResetPlayer(control);
  }

  bool Load(const std::string& path) {
    LoadModule(control, ShortString::From(path));
    return control.moduleLoaded;
  }

  EmulatedPc pc;
  Gf1Card card;
  CountingBus bus{pc.bus()};
  HostDos dos;
  PlayerControl control;
};

}  // namespace trombulato::bench
