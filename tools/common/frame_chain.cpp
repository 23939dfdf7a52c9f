#include "tools/common/frame_chain.h"

#include <vector>

namespace trombulato::tools {
namespace {

// The card's frames are gathered into batches of this many before each conversion: one run of
// the filter per batch instead of one per card call.
constexpr size_t kBatchFrames = 8192;

// Under the limiter the whole shaping waits for the converter.
Shaping BeforeConverter(const Shaping& s) {
  return Limits(s) ? Shaping{0, 100, Limiter::kOff} : s;
}
Shaping AfterConverter(const Shaping& s) {
  return Limits(s) ? s : Shaping{0, 100, Limiter::kOff};
}

}  // namespace

void FrameChain::Stages::Take(const Shaping& shaping) {
  before_ = SoundShaping(BeforeConverter(shaping));
  after_ = SoundShaping(AfterConverter(shaping));
}

void FrameChain::Stages::Set(const Shaping& shaping) {
  std::lock_guard guard(lock_);
  Take(shaping);
  wanted_.reset();
}

void FrameChain::Stages::Want(const Shaping& shaping) {
  std::lock_guard guard(lock_);
  wanted_ = shaping;
}

void FrameChain::Stages::Before(int16_t* stereo, size_t frames) {
  // Copied, not made anew: making one works out its weights.
  const SoundShaping before = [this] {
    std::lock_guard guard(lock_);
    return before_;
  }();
  before.Apply(stereo, frames);
}

void FrameChain::Stages::After(int16_t* stereo, size_t frames) {
  const SoundShaping after = [this] {
    std::lock_guard guard(lock_);
    const SoundShaping now = after_;
    if (wanted_) {
      Take(*wanted_);
      wanted_.reset();
    }
    return now;
  }();
  after.Apply(stereo, frames);
}

void FrameChain::Shaped::Render(int16_t* stereo, size_t frames) {
  card_.Render(stereo, frames);
  stages_.Before(stereo, frames);
}

FrameChain::FrameChain(EmulatedPc& pc, AudioSource& card, const Shaping& shaping, unsigned rate,
                       RateMethod method, Sink sink)
    : pc_(pc),
      card_(card),
      stages_(shaping),
      shaped_(card, stages_),
      converter_(std::make_unique<RateConverter>(rate, method)),
      sink_(std::move(sink)) {
  pc_.AttachAudio(&shaped_);
  converter_->SetGather(kBatchFrames);
  pc_.SetFrameSink([this](const int16_t* stereo, size_t frames, unsigned divisor) {
    Convert(stereo, frames, divisor);
  });
}

FrameChain::FrameChain(EmulatedPc& pc, AudioSource& card, const Shaping& shaping,
                       const RealTimeOptions& options)
    : pc_(pc), card_(card), stages_(shaping), shaped_(card, stages_) {
  pc_.AttachAudio(&shaped_);
  RealTimeOptions withStages = options;
  withStages.afterConversion = [this](int16_t* stereo, size_t frames) {
    stages_.After(stereo, frames);
  };
  clock_ = std::make_unique<RealTimeDriver>(pc_, shaped_, withStages);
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
  if (clock_) {
    stages_.Want(shaping);
    return;
  }
  // What the machine has rendered goes through the converter with the shaping it was rendered
  // with (the stream is the same however the conversions cut it).
  pc_.FlushFrames();
  RateConverter::Output piece;
  converter_->Flush(piece);
  if (piece.frames > 0 && !failed_ && !ToSink(piece.stereo, piece.frames)) failed_ = true;
  stages_.Set(shaping);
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
  stages_.After(stereo, frames);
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
