#pragma once
// The machine's clock in real time. With a sound device, the device's callback asks for a buffer
// of frames and the machine runs exactly as far as they reach (EmulatedPc::RenderFrames),
// delivering the timer's interrupts between them: the music is locked to the audio clock, and the
// machine runs a buffer at a time. Without a device a pacing thread advances the machine by the
// wall clock, waking once per buffer's time; its frames are dropped or written to a file.
// Interrupts are delivered on the driver's thread. Either way the machine's frames are converted
// to the output's rate and pass the stage after the conversion, if one is given, on their way.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/rate_converter.h"
#include "platform/pc.h"

namespace trombulato {

// How far ahead of what is heard the machine runs: the size of the device's buffer, and so how
// often the clock's thread (and the sound server behind the device) wakes, against how late
// something the foreground does to the card is heard.
enum class Latency {
  // Background music: about 170 ms (8192 frames at 48 kHz). The clock's thread wakes a few times a
  // second and runs the machine a buffer at a time; the sound server wakes as rarely.
  kBackground,
  // Sound effects fired live: about 11 ms (512 frames at 48 kHz), so that an effect is heard
  // within about 20 ms of its request, at several times the cost of the background's buffer.
  kLive,
};

// The device's buffer at `rate` for a latency: the power of two of frames that first reaches the
// latency's time (sound devices take such sizes best).
unsigned DeviceBufferFrames(Latency latency, unsigned rate);

struct RealTimeOptions {
  unsigned sinkRate = kDefaultSinkRateHz;  // 0: the chip's own rate
  bool useDevice = true;                   // false: always the pacing thread
  std::string filePath;                    // also write what is played here (empty: no file)
  Latency latency = Latency::kBackground;
  // Frames of the device's buffer in place of the latency's (0: the latency's). The pacing thread
  // wakes once per buffer's time too.
  unsigned deviceBufferFrames = 0;
  // Also given every buffer as it goes to the device, on the device's thread (a level meter, or a
  // test that times the buffers); it must not wait.
  std::function<void(const int16_t* stereo, size_t frames)> played;
  // The stage after the conversion (a limiter, the last before what is heard): given the frames
  // each conversion makes, in place, on the clock's thread, before they are played, written to
  // the file or given to `played`; it must not wait. Empty: none.
  std::function<void(int16_t* stereo, size_t frames)> afterConversion;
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

  // The machine time (EmulatedPc::now()'s units) of what is being heard about now, for a view
  // that shows what is heard rather than the machine's state a buffer ahead of it: on the device,
  // an estimate from when it last asked for a buffer (about a buffer behind the machine); on the
  // pacing clock, or stopped, the machine's own time.
  uint64_t HeardTime() const;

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
