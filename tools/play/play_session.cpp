/*
 * Runs the monitor for one module, from building the emulated PC to shutting it down. Effects are
 * loaded and then the module, music starts, and a loop reads keys, acts on them and draws a
 * snapshot until a quit key or a stop signal ends it. The driver, the player control and the view
 * context are shared by all these steps.
 */
#include "tools/play/play_session.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/effect_bank.h"
#include "platform/installed_pc.h"
#include "platform/audio/realtime_driver.h"
#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/pc.h"
#include "player/control.h"
#include "player/load_error_text.h"
#include "tools/common/effect_sounds.h"
#include "tools/play/key_input.h"
#include "tools/play/monitor_view.h"
#include "tools/play/terminal.h"

namespace trombulato::play {
namespace {

constexpr int kRefreshMs = 40;  // 25 views a second
constexpr size_t kEffectKeys = 9;  // keys 1..9
constexpr uint16_t kEffectVolume = 63;
constexpr uint8_t kEffectPanMiddle = 7;
constexpr uint8_t kEffectOnce = 0x00;  // voice control: play to the end and stop

void Complain(const std::string& text) {
  std::fprintf(stderr, "trombulato-play: %s\n", text.c_str());
}

// An effect that made it into card memory. Its rate is kept because PlayEffect wants it at each
// firing.
struct LoadedEffect {
  std::string name;
  int16_t slot;
  uint16_t rate;
};

}  // namespace

int RunMonitor(const PlayOptions& o) {
  std::vector<tools::EffectSound> sounds;
  std::vector<std::string> skipped;
  if (!o.effectsDir.empty()) {
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code error;
    if (!std::filesystem::is_directory(o.effectsDir, error)) {
      Complain("the effects folder " + o.effectsDir + " does not exist");
      return kExitFailed;
    }
    sounds = tools::LoadEffectSounds(o.effectsDir, kEffectKeys, &skipped);
  }

  // Each object here is built on those before it, so this order matters, and destruction runs the
  // other way: the driver goes before the card and PC it uses.
  HostDos dos;
  InstalledPc installed(dos);
  EmulatedPc& pc = installed.pc;
  Gf1Card& card = installed.card;
  // A monitor can take twice the launcher's latency (about 21 ms) for half the device thread's
  // wake-ups.
  RealTimeOptions options;
  options.deviceBufferFrames = 1024;
  RealTimeDriver driver(pc, card, options);
  driver.Start();  // without a file to write it cannot fail; no device means the pacing clock
  PlayerControl control(pc.bus(), pc, dos);
  PlayerStartup(control);
  ResetPlayer(control);

  // The effects go into card memory before the song, which the loader then places above them.
  std::vector<LoadedEffect> effects;
  for (const tools::EffectSound& sound : sounds) {
    const int16_t slot =
        AddEffectSample(control.player, sound.data.data(), static_cast<uint16_t>(sound.data.size()),
                        kEffectVolume, 0, 0, 0x00);
    // A negative slot means the effect was not taken. Keys follow the effects that loaded, without
    // gaps: if the second of three fails, key 2 fires the third.
    if (slot < 0) {
      skipped.push_back(sound.name);
      continue;
    }
    effects.push_back({sound.name, slot, sound.rate});
  }

  LoadModule(control, ShortString::From(o.module));
  if (!control.moduleLoaded) {
    driver.Stop();
    // The length is looked at first, so that an overlong name is reported as such and not by the
    // loader's error.
    const std::string reason = o.module.size() > kLongestModuleName
                                   ? "the name is longer than 254 characters"
                                   : LoadErrorText(*control.sharedPointers.loadError);
    Complain("cannot load " + o.module + ": " + reason);
    return kExitFailed;
  }
  StartMusic(control);

  ViewContext view;
  view.module = o.module;
  for (const LoadedEffect& e : effects) view.effectNames.push_back(e.name);
  if (!skipped.empty()) {
    view.status = "could not load:";
    for (const std::string& name : skipped) view.status += " " + name;
  }

  CatchStopSignals();
  {
    Terminal terminal;
    bool quit = false;
    while (!quit && !StopRequested()) {
      uint8_t keys[64];
      // The loop has no other wait, so this timeout also sets the pace of drawing.
      const size_t count = terminal.ReadKeys(keys, sizeof keys, kRefreshMs);
      // One read can bring several keys; all are carried out before the next draw.
      for (const Command& command : CommandsOf(keys, count)) {
        if (command.kind == Command::kQuit) {
          quit = true;
          // Leaves only the loop over commands; the test of quit after it leaves the outer one
          // without another draw.
          break;
        }
        if (command.kind == Command::kPauseOrResume) {
          if (driver.paused()) {
            driver.Resume();
          } else {
            driver.Pause();
          }
          view.paused = driver.paused();
          continue;
        }
        // Effects count from 0: with three loaded, key 4 gives 3 and is ignored.
        if (command.effect >= static_cast<int>(effects.size())) continue;
        const LoadedEffect& e = effects[static_cast<size_t>(command.effect)];
        PlayEffect(control.player, static_cast<uint16_t>(e.slot), e.rate, kEffectPanMiddle,
                   kEffectOnce);
        view.status = "fired " + std::to_string(command.effect + 1) + " " + e.name;
      }
      if (quit) break;
      terminal.Draw(RenderView(TakeSnapshot(pc, control), view));
    }
  }
  // The song's voices stop with the music; the card reset also stops the effects still sounding.
  ResetPlayer(control);
  driver.Stop();
  return kExitOk;
}

}  // namespace trombulato::play
