#pragma once
// A song played through the control interface on the emulated PC in virtual time, by a plan:
// its start position set before StartMusic, the seek played unheard, the passes counted by the
// loop rule, the length bounded. The caller runs it a millisecond at a time (so that a loop ends
// the sound within one interrupt of its row) and does what it wants with the card's frames.

#include <cstdint>
#include <functional>

#include "platform/pc.h"
#include "player/control.h"
#include "player/song_position.h"
#include "tools/common/play_plan.h"
#include "tools/common/song_passes.h"
#include "tools/common/tick_observer.h"

namespace trombulato::tools {

class SongRun {
 public:
  // After every song tick, from inside the timer's vector; `heard` is false during the seek.
  using TickCallback = std::function<void(const SongPosition& position, bool heard)>;

  SongRun(EmulatedPc& pc, PlayerControl& control, const PlayPlan& plan, TickCallback onTick = {});
  ~SongRun() { observer_.Detach(); }

  // In the Loaded state: the start position, StartMusic, the tick observer. The time counts from
  // here.
  void Start();
  // Runs the next millisecond; false once the song is over or the length is reached.
  bool Step();
  // Takes the observer off and stops the music (StopMusic restores the timer).
  void Stop();

  bool songOver() const { return passes_.over(); }
  uint64_t elapsed() const { return now_ - start_; }  // time units since Start
  uint64_t seekUnits() const { return seek_; }
  // Output frames at `rate` that fall in the seek: the first frame heard is this one of a plain
  // run's.
  uint64_t FramesInSeek(unsigned rate) const;
  double heardSeconds() const;
  double longestHeardSeconds() const { return longestHeard_; }

 private:
  EmulatedPc& pc_;
  PlayerControl& control_;
  PlayPlan plan_;
  TickCallback onTick_;
  SongPasses passes_;
  TickObserver observer_;
  uint64_t start_ = 0;
  uint64_t now_ = 0;
  uint64_t seek_ = 0;
  uint64_t end_ = 0;
  double longestHeard_ = 0;
};

}  // namespace trombulato::tools
