#pragma once
// The engine's state block together with the PC it runs on. Every routine of the engine, the card
// interface, the loader and the effect bank works on one Player; two players can run side by side
// in a test.

#include "engine/state/player_state.h"
#include "engine/state/tracker_state.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/port_bus.h"

namespace trombulato {

struct SongRules;  // engine/rules.h

struct Player {
  Player(PortBus& bus, Machine& machine, Dos& dos) : bus(bus), machine(machine), dos(dos) {}
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  PortBus& bus;
  Machine& machine;
  Dos& dos;
  PlayerState state;
  // The rules the song plays by: null for the card's own, or a rule set a host chose (only while
  // the timer service is not installed).
  const SongRules* rules = nullptr;
  TrackerState tracker = {};  // the tracker rules' own block; the card rules leave it alone
};

}  // namespace trombulato
