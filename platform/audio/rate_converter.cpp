#include "platform/audio/rate_converter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/audio/polyphase_converter.h"
#include "platform/audio/soxr_library.h"
#include "platform/pc.h"

namespace trombulato {

double ChipRateForDivisor(unsigned divisor) {
  return double{kChipClockHz} / divisor;
}

struct RateConverter::Soxr {
  const SoxrLibrary* library = nullptr;
  soxr_t handle = nullptr;
  ~Soxr() {
    if (handle) library->destroy(handle);
  }
};

namespace {

soxr_t Create(const SoxrLibrary& soxr, double in, double out, unsigned long recipe) {
  soxr_io_spec_t io = soxr.ioSpec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;  // the same frames always give the same output
  const soxr_quality_spec_t quality = soxr.qualitySpec(recipe, 0);
  soxr_error_t error = nullptr;
  soxr_t handle = soxr.create(in, out, 2, &error, &io, &quality, nullptr);
  return error ? nullptr : handle;
}

// Runs the library on `frames` input frames (null: drain) until it has taken them all and has
// nothing more to give; appends its output. The room offered is what the input can give, so one
// call normally does it all.
bool Run(const SoxrLibrary& soxr, soxr_t handle, double ratio, const int16_t* in, size_t frames,
         std::vector<int16_t>& out) {
  const size_t room = static_cast<size_t>(double(frames) * ratio) + 256;
  for (;;) {
    const size_t base = out.size();
    out.resize(base + 2 * room);
    size_t taken = 0;
    size_t given = 0;
    const soxr_error_t error =
        soxr.process(handle, in, frames, &taken, out.data() + base, room, &given);
    out.resize(base + 2 * given);
    if (error) return false;
    if (in) {
      in += 2 * taken;
      frames -= taken;
    }
    // Done when all input is taken and the output did not fill the room offered.
    if ((!in || frames == 0) && given < room) return true;
  }
}

// The input rate as a fraction: whole hertz, or the chip's clock over a voice count.
bool ExactRate(double rate, uint64_t& numerator, uint64_t& denominator) {
  if (!(rate >= 1 && rate < 1e7)) return false;
  const double whole = std::round(rate);
  if (std::abs(rate - whole) < 1e-9 * rate) {
    numerator = static_cast<uint64_t>(whole);
    denominator = 1;
    return true;
  }
  const double voices = std::round(double{kChipClockHz} / rate);
  if (voices >= 1 && std::abs(double{kChipClockHz} / voices - rate) < 1e-9 * rate) {
    numerator = kChipClockHz;
    denominator = static_cast<uint64_t>(voices);
    return true;
  }
  return false;
}

}  // namespace

RateMethod DefaultRateMethod() {
  const char* name = std::getenv("TROMBULATO_RATE_CONVERTER");
  return name != nullptr && std::strcmp(name, "soxr") == 0 ? RateMethod::kSoxr
                                                           : RateMethod::kPolyphase;
}

RateConverter::RateConverter(unsigned outputRate, RateMethod method)
    : outputRate_(outputRate),
      method_(method == RateMethod::kDefault ? DefaultRateMethod() : method) {}
RateConverter::~RateConverter() = default;

RateMethod RateConverter::running() const {
  if (polyphase_) return RateMethod::kPolyphase;
  if (soxr_) return method_ == RateMethod::kSoxrVeryHigh ? method_ : RateMethod::kSoxr;
  return RateMethod::kDefault;
}

bool RateConverter::Begin() {
  uint64_t numerator = 0;
  uint64_t denominator = 0;
  if (method_ == RateMethod::kPolyphase && ExactRate(inputRate_, numerator, denominator)) {
    polyphase_ = PolyphaseConverter::Create(numerator, denominator, outputRate_);
    if (polyphase_) return true;
  }
  const SoxrLibrary* library = LoadSoxr();
  if (library == nullptr) return false;
  soxr_ = std::make_unique<Soxr>();
  soxr_->library = library;
  soxr_->handle = Create(*library, inputRate_, outputRate_,
                         method_ == RateMethod::kSoxrVeryHigh ? SOXR_VHQ : SOXR_HQ);
  if (soxr_->handle) return true;
  soxr_.reset();
  return false;
}

bool RateConverter::Push(const int16_t* stereo, size_t frames, double inputRate,
                         std::vector<int16_t>& out) {
  if (outputRate_ == 0) outputRate_ = static_cast<unsigned>(std::lround(inputRate));
  if (inputRate != inputRate_) {
    // A new chip rate: what the old conversion holds is played out first, then a fresh one starts.
    if (inputRate_ != 0) {
      Finish(out);
      ++restarts_;
    }
    inputRate_ = inputRate;
    if (inputRate_ != outputRate_ && !Begin()) {
      inputRate_ = 0;
      return false;
    }
  }
  if (frames == 0) return true;
  if (polyphase_) {
    polyphase_->Take(stereo, frames);
    gathered_ += frames;
    if (gathered_ < gather_) return true;
    gathered_ = 0;
    const size_t count = polyphase_->Ready();
    const size_t at = out.size();
    out.resize(at + 2 * count);
    polyphase_->Make(count, out.data() + at);
    return true;
  }
  if (soxr_) {
    return Run(*soxr_->library, soxr_->handle, outputRate_ / inputRate_, stereo, frames, out);
  }
  out.insert(out.end(), stereo, stereo + 2 * frames);
  return true;
}

bool RateConverter::Convert(const int16_t* stereo, size_t frames, double inputRate, Output& out) {
  out = {};
  if (!polyphase_ || inputRate != inputRate_) {
    // A start or a change of rate, libsoxr or frames passed through: by way of Push.
    spill_.clear();
    const bool ok = Push(stereo, frames, inputRate, spill_);
    out = {spill_.data(), spill_.size() / 2};
    return ok;
  }
  polyphase_->Take(stereo, frames);
  gathered_ += frames;
  if (gathered_ >= gather_) Flush(out);
  return true;
}

void RateConverter::Flush(Output& out) {
  out = {};
  if (!polyphase_ || gathered_ == 0) return;
  gathered_ = 0;
  const size_t count = polyphase_->Ready();
  if (own_.size() < 2 * count) own_.resize(2 * count);
  polyphase_->Make(count, own_.data());
  out = {own_.data(), count};
}

void RateConverter::Finish(std::vector<int16_t>& out) {
  gathered_ = 0;
  if (polyphase_) polyphase_->Finish(out);
  if (soxr_) Run(*soxr_->library, soxr_->handle, outputRate_ / inputRate_, nullptr, 0, out);
  polyphase_.reset();
  soxr_.reset();
  // The next input starts a new conversion even at the same rate.
  inputRate_ = 0;
}

}  // namespace trombulato
