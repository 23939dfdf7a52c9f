#pragma once
// The card's sound shaped (gain, stereo) on its way out of a machine that runs in real time: it
// stands in for the card as the machine's source of frames while it lives, and the shaping can be
// changed from any thread while the frames are rendered on the clock's.

#include <mutex>

#include "platform/pc.h"
#include "tools/common/sound_shaping.h"

namespace trombulato::tools {

class ShapedCard final : public AudioSource {
 public:
  // Takes the card's place on the machine; the card goes back there at the end.
  ShapedCard(EmulatedPc& pc, AudioSource& card, double gainDb, int stereoPercent);
  ~ShapedCard() override;
  ShapedCard(const ShapedCard&) = delete;
  ShapedCard& operator=(const ShapedCard&) = delete;

  // From the next frames on.
  void SetShaping(double gainDb, int stereoPercent);

  unsigned FrameDivisor() const override { return card_.FrameDivisor(); }
  void Render(int16_t* stereo, size_t frames) override;
  // The card itself is what the machine's clock renders up to date before a port access.
  void AttachClock(FrameClock* clock) override { card_.AttachClock(clock); }

 private:
  EmulatedPc& pc_;
  AudioSource& card_;
  std::mutex lock_;  // held only to copy or replace the shaping
  SoundShaping shaping_;
};

}  // namespace trombulato::tools
