#pragma once
// The engine's state block together with the PC it runs on. Every routine of the engine, the card
// interface, the loader and the effect bank works on one Player; two players can run side by side
// in a test.

#include "engine/state/player_state.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/port_bus.h"

namespace trombulato {

struct Player {
  Player(PortBus& bus, Machine& machine, Dos& dos) : bus(bus), machine(machine), dos(dos) {}
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  PortBus& bus;
  Machine& machine;
  Dos& dos;
  PlayerState state;
};

}  // namespace trombulato
