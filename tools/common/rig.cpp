/*
 * Assembles the machine a tool plays on, then starts and resets the player on it. The order
 * matters: the player's control is built on the machine, on the DOS environment and on the bus
 * chosen for it, so these come first.
 */
#include "tools/common/rig.h"

#include <cstdlib>

#include "tools/common/card_port_notice.h"

namespace trombulato::tools {

Rig::Rig(const PlaybackOptions& o, const RigSetup& setup) {
  if (o.ultrasnd) dos_.SetEnv("ULTRASND", *o.ultrasnd);
  if (setup.card) {
    installed_ = std::make_unique<InstalledPc>(dos_);
    installed_->card.SetMutedVoices(o.MutedVoices());
  } else {
    bare_ = std::make_unique<EmulatedPc>();
  }
  EmulatedPc& machine = pc();
  // In virtual time nothing but the tool's thread reaches the machine: its locks are left out.
  if (!setup.realTime) machine.SetOneThread(true);
  // Frames are made only in real time and with a card.
  if (setup.realTime && installed_) {
    frames_ = std::make_unique<FrameChain>(machine, installed_->card, o.shaping(), *setup.realTime);
  }
  if (setup.trace) trace_ = std::make_unique<TraceBus>(machine.bus());
  // With a trace, the control gets the trace's bus instead of the machine's own.
  PortBus& bus = trace_ ? static_cast<PortBus&>(*trace_) : machine.bus();
  control_ = std::make_unique<PlayerControl>(bus, machine, dos_);
  PlayerStartup(*control_);
  if (trace_) trace_->WatchCounter(control_->sharedPointers.msCounter);
  ResetPlayer(*control_);
}

std::string UltrasndOf(const PlaybackOptions& o) {
  if (o.ultrasnd) return *o.ultrasnd;
  const char* environment = std::getenv("ULTRASND");
  // A std::string must not be built from the null pointer getenv returns for an unset variable.
  return environment != nullptr ? environment : "";
}

std::string PortNoticeOf(const PlaybackOptions& o) {
  return CardPortNotice(UltrasndOf(o));
}

}  // namespace trombulato::tools
