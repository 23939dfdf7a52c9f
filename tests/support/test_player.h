#pragma once
// A ready player for tests: the emulated PC, the software card on its bus, a recording bus in
// front of both, and the host's DOS services with an arena of the chosen size. Modules built in
// memory are loaded by name through the real loader.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/state/player.h"
#include "loader/loader.h"
#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/pc.h"
#include "platform/recording_bus.h"

namespace trombulato::testing {

// DosType: HostDos or a class derived from it that watches the calls.
template <class DosType>
struct BasicTestPlayer {
  // recording: whether the bus logs from the start (a large module makes a long log).
  explicit BasicTestPlayer(uint32_t arenaBytes = HostDos::kDefaultArenaBytes, bool recording = true)
      : bus(&pc.bus()), dos(arenaBytes), player(bus, pc, dos) {
    card.MapOn(pc.bus());
    pc.AttachAudio(&card);
    bus.SetRecording(recording);
    // Out of reset with the DACs on, so that card memory takes the loader's bytes.
    pc.bus().out8(kDefaultCardBasePort + 0x103, 0x4C);
    pc.bus().out8(kDefaultCardBasePort + 0x105, 0x03);
  }

  // Registers the file under `name` and loads it; returns the loader's result.
  uint16_t Load(std::vector<uint8_t> file, const std::string& name = "data001.dat") {
    dos.AddMemoryFile(name, std::move(file));
    return LoadModuleFile(player, name.c_str());
  }

  PlayerState& state() { return player.state; }

  EmulatedPc pc;
  Gf1Card card;
  RecordingBus bus;
  DosType dos;
  Player player;
};

using TestPlayer = BasicTestPlayer<HostDos>;

}  // namespace trombulato::testing
