#pragma once
// The emulated machine as a tool needs it, set up in one call from the shared options: DOS with
// the ULTRASND value the options give (the card installed at the port it names, as a real one
// would be jumpered), the machine with its card (or without one, for a duration, whose timing
// does not depend on what a card answers), a trace of every port access of the player when asked,
// the clock in real time when asked (the sound device's, or the pacing thread's), and the player
// started up and reset.

#include <memory>
#include <optional>
#include <string>

#include "platform/audio/realtime_driver.h"
#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/installed_pc.h"
#include "platform/pc.h"
#include "player/control.h"
#include "tools/common/frame_chain.h"
#include "tools/common/playback_options.h"
#include "tools/common/trace_bus.h"

namespace trombulato::tools {

struct RigSetup {
  bool card = true;    // false: the bus holds no card, and no frame is rendered
  bool trace = false;  // the player's port accesses through a TraceBus (trace())
  // The clock in real time, with the sound's road from the card to the device (frames()) made
  // from the shared options' gain and stereo; started by the tool (clock()->Start()). Without it
  // the machine runs in virtual time, and a tool that wants its sound makes its own FrameChain.
  std::optional<RealTimeOptions> realTime;
};

class Rig {
 public:
  Rig(const PlaybackOptions& options, const RigSetup& setup = {});
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  HostDos& dos() { return dos_; }
  EmulatedPc& pc() { return installed_ ? installed_->pc : *bare_; }
  Gf1Card* card() { return installed_ ? &installed_->card : nullptr; }
  PlayerControl& control() { return *control_; }
  const SharedPointers& shared() const { return control_->sharedPointers; }
  TraceBus* trace() { return trace_.get(); }
  // In real time only, else null.
  FrameChain* frames() { return frames_.get(); }
  RealTimeDriver* clock() { return frames_ ? frames_->clock() : nullptr; }

 private:
  HostDos dos_;
  std::unique_ptr<InstalledPc> installed_;
  std::unique_ptr<EmulatedPc> bare_;
  std::unique_ptr<TraceBus> trace_;
  std::unique_ptr<PlayerControl> control_;
  std::unique_ptr<FrameChain> frames_;  // last: its clock stops first
};

// The ULTRASND value in force: the option's, else the environment's ("" when neither).
std::string UltrasndOf(const PlaybackOptions& options);
// Why the music will be silent, when the player looks for the card where none can be; "" when
// it finds it.
std::string PortNoticeOf(const PlaybackOptions& options);

}  // namespace trombulato::tools
