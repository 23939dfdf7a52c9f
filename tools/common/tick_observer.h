#pragma once
// Song ticks seen from the host side, the way a resident program would watch them: the timer's
// vector is taken over by a handler that runs the handler the player installed and then, when
// that interrupt ran a song tick, calls back. Nothing of the engine is touched; the callback reads
// the song through the shared pointer record and ReadSongPosition.

#include <functional>

#include "platform/machine.h"
#include "player/control.h"

namespace trombulato::tools {

class TickObserver {
 public:
  using Callback = std::function<void()>;

  TickObserver(Machine& machine, const PlayerControl& control, Callback afterTick)
      : machine_(machine), control_(control), afterTick_(std::move(afterTick)) {}
  ~TickObserver() { Detach(); }
  TickObserver(const TickObserver&) = delete;
  TickObserver& operator=(const TickObserver&) = delete;

  // After StartMusic: wraps the handler now in the vector.
  void Attach();
  // Puts the wrapped handler back if the vector still holds ours (StopMusic restores the
  // power-on handler by itself).
  void Detach();

 private:
  static void Handler(void* self);

  Machine& machine_;
  const PlayerControl& control_;
  Callback afterTick_;
  InterruptVector wrapped_;
  bool attached_ = false;
};

}  // namespace trombulato::tools
