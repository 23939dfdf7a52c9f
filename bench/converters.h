#pragma once
// The rate conversions the benchmarks compare: the project's RateConverter as the render chain uses
// it, with each of its methods (the polyphase filter, libsoxr HQ, and libsoxr VHQ: the renderer's
// --resampler best), and libsoxr itself at each of its standard recipes (the same 16-bit
// interleaved input and output, no dither), to see what a recipe costs and what it gives.

#include <soxr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/rate_converter.h"

namespace trombulato::bench {

class Conversion {
 public:
  virtual ~Conversion() = default;
  virtual bool Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) = 0;
  virtual void Finish(std::vector<int16_t>& out) = 0;
};

class OurConversion : public Conversion {
 public:
  OurConversion(double inputRate, unsigned outputRate, RateMethod method)
      : in_(inputRate), converter_(outputRate, method) {}
  bool Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) override {
    return converter_.Push(stereo, frames, in_, out);
  }
  void Finish(std::vector<int16_t>& out) override { converter_.Finish(out); }

 private:
  double in_;
  RateConverter converter_;
};

class SoxrConversion : public Conversion {
 public:
  SoxrConversion(double inputRate, unsigned outputRate, unsigned long recipe) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    soxr_error_t error = nullptr;
    handle_ = soxr_create(inputRate, outputRate, 2, &error, &io, &quality, nullptr);
    if (error) handle_ = nullptr;
    ratio_ = outputRate / inputRate;
  }
  ~SoxrConversion() override {
    if (handle_) soxr_delete(handle_);
  }
  bool Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) override {
    return Run(stereo, frames, out);
  }
  void Finish(std::vector<int16_t>& out) override { Run(nullptr, 0, out); }
  bool ok() const { return handle_ != nullptr; }

 private:
  bool Run(const int16_t* in, size_t frames, std::vector<int16_t>& out) {
    if (!handle_) return false;
    // Room for everything this call can give, so one library call takes the whole block.
    const size_t room = static_cast<size_t>(frames * ratio_) + 4096;
    const size_t base = out.size();
    out.resize(base + 2 * room);
    size_t taken = 0;
    size_t given = 0;
    const soxr_error_t error =
        soxr_process(handle_, in, frames, &taken, out.data() + base, room, &given);
    out.resize(base + 2 * given);
    return !error && (in == nullptr || taken == frames);
  }

  soxr_t handle_ = nullptr;
  double ratio_ = 1;
};

struct ConversionKind {
  const char* name;
  // -1: RateConverter's polyphase method, -2: its libsoxr method, -3: its very-high-quality one
  int recipe;
};

inline const std::vector<ConversionKind>& ConversionKinds() {
  static const std::vector<ConversionKind> kinds = {
      {"RC polyphase", -1}, {"RC soxr", -2},      {"soxr QQ", SOXR_QQ},   {"soxr LQ", SOXR_LQ},
      {"soxr MQ", SOXR_MQ}, {"soxr HQ", SOXR_HQ}, {"soxr VHQ", SOXR_VHQ}, {"RC best", -3}};
  return kinds;
}

inline std::unique_ptr<Conversion> MakeConversion(const ConversionKind& kind, double inputRate,
                                                  unsigned outputRate) {
  if (kind.recipe == -1) {
    return std::make_unique<OurConversion>(inputRate, outputRate, RateMethod::kPolyphase);
  }
  if (kind.recipe == -2) {
    return std::make_unique<OurConversion>(inputRate, outputRate, RateMethod::kSoxr);
  }
  if (kind.recipe == -3) {
    return std::make_unique<OurConversion>(inputRate, outputRate, RateMethod::kSoxrVeryHigh);
  }
  return std::make_unique<SoxrConversion>(inputRate, outputRate,
                                          static_cast<unsigned long>(kind.recipe));
}

}  // namespace trombulato::bench
