#include "platform/audio/rate_converter.h"

#include <soxr.h>

#include <cmath>

#include "platform/pc.h"

namespace trombulato {

double ChipRateForDivisor(unsigned divisor) {
  return double{kChipClockHz} / divisor;
}

struct RateConverter::Soxr {
  soxr_t handle = nullptr;
  ~Soxr() {
    if (handle) soxr_delete(handle);
  }
};

namespace {

constexpr size_t kChunkFrames = 1024;  // output room asked for per call of the library

soxr_t Create(double in, double out) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;  // the same frames always give the same output
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  soxr_t handle = soxr_create(in, out, 2, &error, &io, &quality, nullptr);
  return error ? nullptr : handle;
}

// Runs the library on `frames` input frames (null: drain) until it has taken them all and has
// nothing more to give; appends its output.
bool Run(soxr_t handle, const int16_t* in, size_t frames, std::vector<int16_t>& out) {
  for (;;) {
    const size_t base = out.size();
    out.resize(base + 2 * kChunkFrames);
    size_t taken = 0;
    size_t given = 0;
    const soxr_error_t error =
        soxr_process(handle, in, frames, &taken, out.data() + base, kChunkFrames, &given);
    out.resize(base + 2 * given);
    if (error) return false;
    if (in) {
      in += 2 * taken;
      frames -= taken;
    }
    // Done when all input is taken and the output did not fill the room offered.
    if ((!in || frames == 0) && given < kChunkFrames) return true;
  }
}

}  // namespace

RateConverter::RateConverter(unsigned outputRate) : outputRate_(outputRate) {}
RateConverter::~RateConverter() = default;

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
    if (inputRate_ != outputRate_) {
      soxr_ = std::make_unique<Soxr>();
      soxr_->handle = Create(inputRate_, outputRate_);
      if (!soxr_->handle) {
        soxr_.reset();
        inputRate_ = 0;
        return false;
      }
    }
  }
  if (frames == 0) return true;
  if (!soxr_) {
    out.insert(out.end(), stereo, stereo + 2 * frames);
    return true;
  }
  return Run(soxr_->handle, stereo, frames, out);
}

void RateConverter::Finish(std::vector<int16_t>& out) {
  if (soxr_) Run(soxr_->handle, nullptr, 0, out);
  soxr_.reset();
  // The next input starts a new conversion even at the same rate.
  inputRate_ = 0;
}

}  // namespace trombulato
