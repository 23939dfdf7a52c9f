#pragma once
// The road of the sound from the card to where it is heard, in one order for every tool:
//
//   card -> shaping (gain, stereo) -> rate converter -> sink
//
// In virtual time a shaping under the limiter comes after the converter instead, so that the
// limiter is the last stage and no overshoot of the conversion can clip:
//
//   card -> rate converter -> shaping (gain, stereo, limiter) -> sink
//
// The shaping stands in for the card as the machine's source of frames, so that a change of it
// (trombulato-run's "gain") acts from the next frame the machine renders, on the machine's own
// timeline, whichever clock runs the machine. The converter takes the chip's rate, which follows
// the card's active voices, to the sink's.
//
// In virtual time the sink is the tool's (a sound file): the machine's frames go through the
// converter as the machine renders them, gathered into batches, and the converted frames to the
// sink. In real time the sink is the sound device (or nothing, on the pacing clock): the
// real-time driver asks the machine for the frames the device needs, through the same shaping,
// and converts them itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
  // The card is the machine's source again afterwards.
  ~FrameChain();
  FrameChain(const FrameChain&) = delete;
  FrameChain& operator=(const FrameChain&) = delete;

  // From the next frame the machine renders on; from any thread.
  void SetShaping(const Shaping& shaping);

  // Virtual time: the frames the machine still holds, and the converter's last, to the sink.
  // False when any conversion or any of the sink's writes failed.
  bool Finish();
  bool failed() const { return failed_; }

  // Real time only, else null: the clock, which the tool starts and stops.
  RealTimeDriver* clock() { return clock_.get(); }

 private:
  // The shaping, as the machine's source of frames in the card's place.
  class Shaped final : public AudioSource {
   public:
    Shaped(AudioSource& card, const Shaping& shaping) : card_(card), shaping_(shaping) {}
    void Set(const Shaping& shaping);
    unsigned FrameDivisor() const override { return card_.FrameDivisor(); }
    void Render(int16_t* stereo, size_t frames) override;
    // The card itself is what the machine's clock renders up to date before a port access.
    void AttachClock(FrameClock* clock) override { card_.AttachClock(clock); }
    void SetOneThread(bool on) override { card_.SetOneThread(on); }

   private:
    AudioSource& card_;
    std::mutex lock_;  // held only to copy or replace the shaping
    SoundShaping shaping_;
  };

  void Convert(const int16_t* stereo, size_t frames, unsigned divisor);
  // The converted frames through the gain and limiter that follow the converter, to the sink.
  bool ToSink(const int16_t* stereo, size_t frames);

  EmulatedPc& pc_;
  AudioSource& card_;
  Shaped shaped_;
  std::unique_ptr<RateConverter> converter_;  // virtual time
  SoundShaping after_;                        // virtual time: the gain under the limiter
  std::vector<int16_t> limited_;
  Sink sink_;
  bool failed_ = false;
  std::unique_ptr<RealTimeDriver> clock_;  // real time
};

}  // namespace trombulato::tools
