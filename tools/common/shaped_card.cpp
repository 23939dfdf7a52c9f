/*
 * Render lets the card fill the buffer, then shapes it in place with a copy of the setting.
 */
#include "tools/common/shaped_card.h"

namespace trombulato::tools {

ShapedCard::ShapedCard(EmulatedPc& pc, AudioSource& card, double gainDb, int stereoPercent)
    : pc_(pc), card_(card), shaping_(gainDb, stereoPercent) {
  // Last, once shaping_ is built: from here on the machine may call Render.
  pc_.AttachAudio(this);
}

ShapedCard::~ShapedCard() {
  pc_.AttachAudio(&card_);
}

void ShapedCard::SetShaping(double gainDb, int stereoPercent) {
  const SoundShaping shaping(gainDb, stereoPercent);
  std::lock_guard guard(lock_);
  shaping_ = shaping;
}

void ShapedCard::Render(int16_t* stereo, size_t frames) {
  card_.Render(stereo, frames);
  SoundShaping shaping;
  {
    std::lock_guard guard(lock_);
    shaping = shaping_;
  }
  shaping.Apply(stereo, frames);
}

}  // namespace trombulato::tools
