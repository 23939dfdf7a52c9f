#include "player/control.h"

#include "card/card_interface.h"
#include "card/card_reset.h"
#include "engine/timer.h"
#include "loader/loader.h"
#include "player/ultrasnd.h"

namespace trombulato {

void PlayerStartup(PlayerControl& c) {
  FillSharedPointers(c.player, c.sharedPointers);
  DetectCard(c);
}

void DetectCard(PlayerControl& c) {
  const EnvValue value = c.player.dos.GetEnv("ULTRASND");
  uint16_t port = 0;
  // The record is the only way in: hosts that moved basePort's storage see the same value.
  if (PortFromUltrasnd(value.view(), &port)) *c.sharedPointers.basePort = port;
}

void ResetPlayer(PlayerControl& c) {
  if (c.playing) StopMusic(c);
  CardReset(c.player);
  // CardReset leaves 0 on the mix-control port; the caller's value replaces it.
  SetMixControl(c, c.mixControl);
}

void LoadModule(PlayerControl& c, const ShortString& name) {
  ShortString path = name;
  StopMusic(c);
  c.moduleLoaded = false;
  // The zero after the last character must fit in the 256-byte copy: a 255-character name
  // leaves no room for it.
  if (path.length > kLongestModuleName) return;
  path.chars[path.length] = '\0';
  const uint16_t result = LoadModuleFile(c.player, path.chars);
  c.moduleLoaded = result == kLoadOk;
}

void StartMusic(PlayerControl& c) {
  if (!c.moduleLoaded || c.playing) return;
  TimerInstall(c.player);
  c.playing = true;
}

void StopMusic(PlayerControl& c) {
  if (c.playing) TimerRemove(c.player);
  if (c.moduleLoaded) FreePatterns(c.player);
  c.playing = false;
  c.moduleLoaded = false;
}

void SetMixControl(PlayerControl& c, uint16_t value) {
  c.mixControl = value;
  WriteMixControl(c.player, static_cast<uint8_t>(value & 0xFF));
}

}  // namespace trombulato
