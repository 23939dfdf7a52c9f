#include "tools/common/song_duration.h"

#include "tools/common/machine_time.h"
#include "tools/common/rig.h"
#include "tools/common/song_session.h"

namespace trombulato::tools {

SongDuration MeasureSong(const ModuleInput& module, const PlaybackOptions& options) {
  SongDuration d;
  PlaybackOptions measured = options;
  measured.plan.seconds = 0;
  if (measured.plan.Passes() == 0) measured.plan.repeat = 0;
  // No card on the bus: the song's timing does not depend on what the card answers, and no
  // frame is rendered.
  Rig rig(measured, RigSetup{.card = false});
  SongSession session(rig, measured);
  if (!session.Load(module, &d.message)) return d;
  d.loaded = true;
  d.samplesOffCard = session.samplesOffCard();
  session.Start();
  while (session.Step()) {
  }
  d.loops = session.songOver();
  d.seconds = SecondsOf(session.elapsed());
  session.Stop();
  return d;
}

}  // namespace trombulato::tools
