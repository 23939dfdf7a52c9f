#pragma once
// The machine's clock in real time. With a sound device, the device's callback asks for frames and
// the machine runs exactly as far as they reach (EmulatedPc::RenderFrames), delivering the timer's
// interrupts between them: the music is locked to the audio clock. Without a device a pacing
// thread advances the machine by the wall clock; its frames are dropped or written to a file.
// Interrupts are delivered on the driver's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/rate_converter.h"
#include "platform/pc.h"

namespace trombulato {

struct RealTimeOptions {
  unsigned sinkRate = kDefaultSinkRateHz;  // 0: the chip's own rate
  bool useDevice = true;                   // false: always the pacing thread
  std::string filePath;                    // also write what is played here (empty: no file)
  // Frames of the device's buffer: its latency (512 at 48 kHz is about 11 ms) against the device
  // thread's wake-ups, one per buffer.
  unsigned deviceBufferFrames = 512;
};

class RealTimeDriver {
 public:
  enum class Mode { kStopped, kDevice, kPacing };

  // `card` is the source attached to the machine (EmulatedPc::AttachAudio); its frame divisor
  // gives the rate of the frames the machine renders.
  RealTimeDriver(EmulatedPc& pc, AudioSource& card, RealTimeOptions options = {});
  ~RealTimeDriver();  // stops
  RealTimeDriver(const RealTimeDriver&) = delete;
  RealTimeDriver& operator=(const RealTimeDriver&) = delete;

  // Starts the clock: on the sound device if one opens, else (quietly) on the pacing thread.
  // Returns false only if the output file cannot be created.
  bool Start();
  // The machine stands still afterwards and the file is completed; false when the file could not
  // be completed (error() says why).
  bool Stop();
  // While paused the machine's clock stands still (no frames, no interrupts).
  void Pause();
  void Resume();

  // Runs `work` on the caller's thread with the clock held, for a seek: the clock's thread leaves
  // the machine alone meanwhile (the device plays silence, the pacing thread owes no time for
  // it), the frames the machine renders in `work` (with EmulatedPc::RunFor and the like) are
  // dropped, and converted frames not yet played are thrown away. Afterwards the clock goes on
  // from where `work` left the machine, paused or not. Also when stopped: `work` just runs.
  void RunUnheard(const std::function<void()>& work);

  Mode mode() const;
  bool paused() const;
  const std::string& error() const;
  // Why no sound device opened (SDL's reason), set by Start; empty when one did or none was
  // asked for.
  const std::string& deviceError() const;
  // The device's driver as SDL names it ("pulseaudio", "dummy"); empty without a device.
  std::string deviceDriver() const;
  // The rate of what is played, once started.
  unsigned outputRate() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trombulato
