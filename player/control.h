#pragma once
// The control interface: the guarded operations through which a program drives the player. The
// flags moduleLoaded and playing guard every operation, so that any call in any state does only
// what the state allows:
//
//   Idle     (neither flag)  --LoadModule, load ok-->  Loaded
//   Loaded   (moduleLoaded)  --StartMusic-->           Playing (the timer service installed)
//   any      --StopMusic / a failed or refused LoadModule-->  Idle
//
// No operation returns an error; the flags and loadError are the only outcome.

#include <cstdint>

#include "engine/state/player.h"
#include "player/shared_pointers.h"
#include "player/short_string.h"

namespace trombulato {

constexpr uint16_t kMixControlStart = 1;  // line input off, line output on
constexpr uint8_t kLongestModuleName = 254;

// The player and the interface's own state. The launcher keeps one; tests make their own.
struct PlayerControl {
  PlayerControl(PortBus& bus, Machine& machine, Dos& dos) : player(bus, machine, dos) {}

  Player player;
  SharedPointers sharedPointers = {};
  uint16_t mixControl = kMixControlStart;
  bool moduleLoaded = false;  // patterns held and samples on the card after a load that returned 0
  bool playing = false;       // the timer service is installed; never true without moduleLoaded
};

// Once, at program start: FillSharedPointers, then DetectCard.
void PlayerStartup(PlayerControl& c);
// basePort from "ULTRASND", written through the shared pointer record; the default port stays
// when the variable is unset or of another form.
void DetectCard(PlayerControl& c);
// Stops the music if it plays, resets the card and writes mixControl again.
void ResetPlayer(PlayerControl& c);
// Stops the music and unloads, then loads the named file. A name longer than 254 characters is
// refused without a load.
void LoadModule(PlayerControl& c, const ShortString& name);
// Installs the timer service when a module is loaded and the music is not playing yet.
void StartMusic(PlayerControl& c);
// Removes the timer service if installed and frees the loaded module's patterns.
void StopMusic(PlayerControl& c);
// Remembers the value and writes its low byte to the card's mix-control port, in any state.
void SetMixControl(PlayerControl& c, uint16_t value);

}  // namespace trombulato
