#include "tools/common/frame_chain.h"

#include <vector>

namespace trombulato::tools {
namespace {

// The card's frames are gathered into batches of this many before each conversion: one run of
// the filter per batch instead of one per card call.
constexpr size_t kBatchFrames = 8192;

}  // namespace

void FrameChain::Stage::Set(const Shaping& shaping) {
  std::lock_guard guard(lock_);
  now_ = SoundShaping(shaping);
  wanted_.reset();
}

void FrameChain::Stage::Want(const Shaping& shaping) {
  std::lock_guard guard(lock_);
  wanted_ = shaping;
}

void FrameChain::Stage::Apply(int16_t* stereo, size_t frames) {
  // Copied, not made anew: making one works out its weights.
  const SoundShaping now = [this] {
    std::lock_guard guard(lock_);
    const SoundShaping shaping = now_;
    if (wanted_) {
      now_ = SoundShaping(*wanted_);
      wanted_.reset();
    }
    return shaping;
  }();
  now.Apply(stereo, frames);
}

FrameChain::FrameChain(EmulatedPc& pc, AudioSource& card, const Shaping& shaping, unsigned rate,
                       RateMethod method, Sink sink)
    : pc_(pc),
      card_(card),
      stage_(shaping),
      converter_(std::make_unique<RateConverter>(rate, method)),
      sink_(std::move(sink)) {
  pc_.AttachAudio(&card_);
  converter_->SetGather(kBatchFrames);
  pc_.SetFrameSink([this](const int16_t* stereo, size_t frames, unsigned divisor) {
    Convert(stereo, frames, divisor);
  });
}

FrameChain::FrameChain(EmulatedPc& pc, AudioSource& card, const Shaping& shaping,
                       const RealTimeOptions& options)
    : pc_(pc), card_(card), stage_(shaping) {
  pc_.AttachAudio(&card_);
  RealTimeOptions withStage = options;
  withStage.afterConversion = [this](int16_t* stereo, size_t frames) {
    stage_.Apply(stereo, frames);
  };
  clock_ = std::make_unique<RealTimeDriver>(pc_, card_, withStage);
}

FrameChain::~FrameChain() {
  if (clock_) {
    clock_->Stop();
    clock_.reset();
  } else {
    pc_.SetFrameSink(nullptr);
  }
}

void FrameChain::SetShaping(const Shaping& shaping) {
  if (clock_) {
    stage_.Want(shaping);
    return;
  }
  // What the machine has rendered goes through the converter with the shaping it was rendered
  // with (the stream is the same however the conversions cut it).
  pc_.FlushFrames();
  RateConverter::Output piece;
  converter_->Flush(piece);
  if (piece.frames > 0 && !failed_ && !ToSink(piece.stereo, piece.frames)) failed_ = true;
  stage_.Set(shaping);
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

bool FrameChain::ToSink(int16_t* stereo, size_t frames) {
  stage_.Apply(stereo, frames);
  return sink_(stereo, frames);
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
