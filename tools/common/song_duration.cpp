#include "tools/common/song_duration.h"

#include <vector>

#include "platform/host_dos.h"
#include "platform/pc.h"
#include "player/control.h"
#include "tools/common/module_load.h"
#include "tools/common/song_run.h"

namespace trombulato::tools {

SongDuration MeasureSong(std::span<const uint8_t> bytes, const std::string& name) {
  return MeasureSong(bytes, name, PlayPlan{});
}

SongDuration MeasureSong(std::span<const uint8_t> bytes, const std::string& name,
                         const PlayPlan& plan) {
  SongDuration d;
  HostDos dos;
  // No card on the bus: the song's timing does not depend on what the card answers, and no
  // frame is rendered.
  EmulatedPc pc;
  PlayerControl control(pc.bus(), pc, dos);
  PlayerStartup(control);
  ResetPlayer(control);
  if (!LoadFromMemory(control, dos, name, bytes, &d.loadError)) return d;
  d.loaded = true;
  PlayPlan measured = plan;
  measured.seconds = 0;
  if (measured.Passes() == 0) measured.repeat = 0;
  SongRun run(pc, control, measured);
  run.Start();
  while (run.Step()) {
  }
  d.loops = run.songOver();
  d.seconds = double(run.elapsed()) / double(kTimeUnitsPerSecond);
  run.Stop();
  return d;
}

}  // namespace trombulato::tools
