#pragma once
// The road of the sound from the card to where it is heard, in one order for every tool and both
// clocks:
//
//   card -> shaping (gain, stereo) -> rate converter -> limiter -> sink
//
// Under the limiter the gain and the stereo width go after the converter with it (a raised level
// has no room in the card's 16 bits, and the converter overshoots by up to 3 dB on hard-panned
// 8-bit sound), so that the limiter is the last stage and nothing after it can clip:
//
//   card -> rate converter -> shaping (gain, stereo, limiter) -> sink
//
// The part before the converter stands in for the card as the machine's source of frames, on the
// machine's own timeline, whichever clock runs the machine; the part after it takes the frames
// each conversion gives. A change of the shaping (trombulato-run's "gain") is taken up by both
// parts at once, so that no frame gets half of each: in virtual time from the next frame the
// machine renders (what it rendered before is converted first, with the shaping it had), in real
// time by the clock's thread right after its next conversion.
//
// In virtual time the sink is the tool's (a sound file): the machine's frames go through the
// converter as the machine renders them, gathered into batches, and the converted frames through
// the part after it to the sink. In real time the sink is the sound device (or nothing, on the
// pacing clock): the real-time driver asks the machine for the frames the device needs, through
// the same shaping, converts them itself and gives them to the same part after the converter (its
// stage after the conversion) before they are played.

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
  // The card is the machine's source again afterwards.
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
  // The shaping in force, in its two parts, and the one asked for next.
  class Stages {
   public:
    explicit Stages(const Shaping& shaping) { Take(shaping); }
    // At once; or (from any thread) after the next conversion.
    void Set(const Shaping& shaping);
    void Want(const Shaping& shaping);
    // The part before the converter, on the frames the machine renders.
    void Before(int16_t* stereo, size_t frames);
    // The part after it, on converted frames; then a shaping asked for is taken up.
    void After(int16_t* stereo, size_t frames);

   private:
    void Take(const Shaping& shaping);
    std::mutex lock_;  // held only to copy or replace the parts (the machine's thread renders
                       // before the converter, a port access of another thread may too)
    SoundShaping before_;
    SoundShaping after_;
    std::optional<Shaping> wanted_;
  };

  // The part before the converter, as the machine's source of frames in the card's place.
  class Shaped final : public AudioSource {
   public:
    Shaped(AudioSource& card, Stages& stages) : card_(card), stages_(stages) {}
    unsigned FrameDivisor() const override { return card_.FrameDivisor(); }
    void Render(int16_t* stereo, size_t frames) override;
    // The card itself is what the machine's clock renders up to date before a port access.
    void AttachClock(FrameClock* clock) override { card_.AttachClock(clock); }
    void SetOneThread(bool on) override { card_.SetOneThread(on); }

   private:
    AudioSource& card_;
    Stages& stages_;
  };

  void Convert(const int16_t* stereo, size_t frames, unsigned divisor);
  // Converted frames through the part after the converter, to the sink.
  bool ToSink(int16_t* stereo, size_t frames);

  EmulatedPc& pc_;
  AudioSource& card_;
  Stages stages_;
  Shaped shaped_;
  std::unique_ptr<RateConverter> converter_;  // virtual time
  Sink sink_;
  bool failed_ = false;
  std::unique_ptr<RealTimeDriver> clock_;  // real time
};

}  // namespace trombulato::tools
