/*
 * Chains a handler into the timer's vector and calls back after an interrupt that ended a song
 * tick.
 */
#include "tools/common/tick_observer.h"

#include "player/song_position.h"

namespace trombulato::tools {

void TickObserver::Attach() {
  if (attached_) return;
  InterruptGuard guard(machine_);
  wrapped_ = machine_.GetVector(kTimerVector);
  machine_.SetVector(kTimerVector, InterruptVector{&TickObserver::Handler, this});
  attached_ = true;
}

void TickObserver::Detach() {
  if (!attached_) return;
  InterruptGuard guard(machine_);
  // If another handler has taken the vector since, it stays there; putting the saved one back
  // would drop it.
  if (machine_.GetVector(kTimerVector) == InterruptVector{&TickObserver::Handler, this}) {
    machine_.SetVector(kTimerVector, wrapped_);
  }
  attached_ = false;
}

void TickObserver::Handler(void* self) {
  auto& o = *static_cast<TickObserver*>(self);
  if (o.wrapped_.handler != nullptr) o.wrapped_.handler(o.wrapped_.context);
  if (TickJustEnded(o.control_)) o.afterTick_();
}

}  // namespace trombulato::tools
