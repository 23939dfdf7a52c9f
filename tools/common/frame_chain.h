#pragma once
// The road of the sound from the card to where it is heard, in one order for every tool and both
// clocks:
//
//   card -> rate converter -> shaping (gain, stereo, limiter) -> sink
//
// The shaping is last, so that the limiter is the last stage and nothing after it can clip (a
// raised level has no room in the card's 16 bits, and the converter overshoots by up to 3 dB on
// hard-panned 8-bit sound); unshaped and at any level the limiter leaves alone, a file is the
// one the renderer has always written.
//
// A change of the shaping (trombulato-run's "gain") is taken up between two conversions, so that
// no frame gets half of each: in virtual time what the machine rendered before it is converted
// and shaped first, with the shaping it had; in real time the clock's thread takes it up right
// after its next conversion.
//
// In virtual time the sink is the tool's (a sound file): the machine's frames go through the
// converter as the machine renders them, gathered into batches, and the converted frames through
// the shaping to the sink. In real time the sink is the sound device (or nothing, on the pacing
// clock): the real-time driver asks the card for the frames the device needs, converts them
// itself and gives them to the same shaping (its stage after the conversion) before they are
// played.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio/rate_converter.h"
#include "platform/audio/realtime_driver.h"
#include "platform/pc.h"
#include "tools/common/sound_shaping.h"

namespace trombulato::tools {

class FrameChain {
 public:
  // Converted frames, in order; false when they could not be taken (a write failed), and no more
  // are given then.
  using Sink = std::function<bool(const int16_t* stereo, size_t frames)>;

  // Virtual time: to `sink` at `rate` (0: the chip's own).
  FrameChain(EmulatedPc& pc, AudioSource& card, const Shaping& shaping, unsigned rate,
             RateMethod method, Sink sink);
  // Real time: to the sound device the options name, or to none.
  FrameChain(EmulatedPc& pc, AudioSource& card, const Shaping& shaping,
             const RealTimeOptions& options);
  // The clock stopped, or the machine's frames no longer taken.
  ~FrameChain();
  FrameChain(const FrameChain&) = delete;
  FrameChain& operator=(const FrameChain&) = delete;

  // In virtual time from the next frame the machine renders on; in real time from any thread, from
  // the frames the machine renders after the clock's next conversion on.
  void SetShaping(const Shaping& shaping);

  // Virtual time: the frames the machine still holds, and the converter's last, to the sink.
  // False when any conversion or any of the sink's writes failed.
  bool Finish();
  bool failed() const { return failed_; }

  // Real time only, else null: the clock, which the tool starts and stops.
  RealTimeDriver* clock() { return clock_.get(); }

 private:
  // The shaping in force, and the one asked for next.
  class Stage {
   public:
    explicit Stage(const Shaping& shaping) : now_(shaping) {}
    // At once; or (from any thread) after the next conversion.
    void Set(const Shaping& shaping);
    void Want(const Shaping& shaping);
    // On converted frames; then a shaping asked for is taken up.
    void Apply(int16_t* stereo, size_t frames);

   private:
    std::mutex lock_;  // held only to copy or replace the shaping (a real-time tool's control
                       // thread asks for a change while the clock's thread shapes)
    SoundShaping now_;
    std::optional<Shaping> wanted_;
  };

  void Convert(const int16_t* stereo, size_t frames, unsigned divisor);
  // Converted frames through the shaping, to the sink.
  bool ToSink(int16_t* stereo, size_t frames);

  EmulatedPc& pc_;
  AudioSource& card_;
  Stage stage_;
  std::unique_ptr<RateConverter> converter_;  // virtual time
  Sink sink_;
  bool failed_ = false;
  std::unique_ptr<RealTimeDriver> clock_;  // real time
};

}  // namespace trombulato::tools
