#include "tools/common/frame_chain.h"

#include <vector>

namespace trombulato::tools {
namespace {

// The card's frames are gathered into batches of this many before each conversion: one run of
// the filter per batch instead of one per card call.
constexpr size_t kBatchFrames = 8192;

// In virtual time a shaping under the limiter waits for the converter.
Shaping BeforeConverter(const Shaping& s) {
  return Limits(s) ? Shaping{0, 100, Limiter::kOff} : s;
}
Shaping AfterConverter(const Shaping& s) {
  return Limits(s) ? s : Shaping{0, 100, Limiter::kOff};
}

}  // namespace

void FrameChain::Shaped::Set(const Shaping& settings) {
  const SoundShaping shaping(settings);
  std::lock_guard guard(lock_);
  shaping_ = shaping;
}

void FrameChain::Shaped::Render(int16_t* stereo, size_t frames) {
  card_.Render(stereo, frames);
  // Copied, not made anew: making one works out its weights.
  const SoundShaping shaping = [this] {
    std::lock_guard guard(lock_);
    return shaping_;
  }();
  shaping.Apply(stereo, frames);
}

FrameChain::FrameChain(EmulatedPc& pc, AudioSource& card, const Shaping& shaping, unsigned rate,
                       RateMethod method, Sink sink)
    : pc_(pc),
      card_(card),
      shaped_(card, BeforeConverter(shaping)),
      converter_(std::make_unique<RateConverter>(rate, method)),
      after_(AfterConverter(shaping)),
      sink_(std::move(sink)) {
  pc_.AttachAudio(&shaped_);
  converter_->SetGather(kBatchFrames);
  pc_.SetFrameSink([this](const int16_t* stereo, size_t frames, unsigned divisor) {
    Convert(stereo, frames, divisor);
  });
}

FrameChain::FrameChain(EmulatedPc& pc, AudioSource& card, const Shaping& shaping,
                       const RealTimeOptions& options)
    : pc_(pc), card_(card), shaped_(card, shaping) {
  pc_.AttachAudio(&shaped_);
  clock_ = std::make_unique<RealTimeDriver>(pc_, shaped_, options);
}

FrameChain::~FrameChain() {
  if (clock_) {
    clock_->Stop();
    clock_.reset();
  } else {
    pc_.SetFrameSink(nullptr);
  }
  pc_.AttachAudio(&card_);
}

void FrameChain::SetShaping(const Shaping& shaping) {
  // Real time: the whole shaping before the device's own converter.
  if (clock_) {
    shaped_.Set(shaping);
    return;
  }
  shaped_.Set(BeforeConverter(shaping));
  after_ = SoundShaping(AfterConverter(shaping));
}

void FrameChain::Convert(const int16_t* stereo, size_t frames, unsigned divisor) {
  if (failed_) return;
  // Converted into the converter's own buffer, handed to the sink from there.
  RateConverter::Output piece;
  if (!converter_->Convert(stereo, frames, ChipRateForDivisor(divisor), piece)) {
    failed_ = true;
    return;
  }
  if (piece.frames > 0 && !ToSink(piece.stereo, piece.frames)) failed_ = true;
}

bool FrameChain::ToSink(const int16_t* stereo, size_t frames) {
  if (after_.changesNothing()) return sink_(stereo, frames);
  limited_.assign(stereo, stereo + 2 * frames);
  after_.Apply(limited_.data(), frames);
  return sink_(limited_.data(), frames);
}

bool FrameChain::Finish() {
  if (!converter_) return !failed_;
  pc_.FlushFrames();
  pc_.SetFrameSink(nullptr);
  if (!failed_) {
    std::vector<int16_t> last;
    converter_->Finish(last);
    if (!last.empty() && !ToSink(last.data(), last.size() / 2)) failed_ = true;
  }
  return !failed_;
}

}  // namespace trombulato::tools
