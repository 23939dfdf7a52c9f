#pragma once
// Converts the card's frames (16-bit stereo at the chip's rate) to a sink's rate. A change of the
// chip's rate (the active voice count) drains the running conversion and starts a new one, so no
// frame is lost and none is played at the wrong rate.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace trombulato {

constexpr unsigned kDefaultSinkRateHz = 48000;

class RateConverter {
 public:
  // outputRate 0: the rate of the first input (rounded to whole hertz), kept from then on.
  explicit RateConverter(unsigned outputRate = kDefaultSinkRateHz);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // Converts `frames` stereo frames taken at `inputRate` and appends the result to `out`.
  // Equal rates pass the frames through unchanged. Returns false if the converter failed.
  bool Push(const int16_t* stereo, size_t frames, double inputRate, std::vector<int16_t>& out);
  // Drains what the conversion still holds (the end of the stream) into `out`.
  void Finish(std::vector<int16_t>& out);

  // The output rate (0 while it waits for the first input in follow mode).
  unsigned outputRate() const { return outputRate_; }
  double inputRate() const { return inputRate_; }
  unsigned restarts() const { return restarts_; }  // conversions begun after the first

 private:
  struct Soxr;
  unsigned outputRate_;
  double inputRate_ = 0;
  unsigned restarts_ = 0;
  std::unique_ptr<Soxr> soxr_;
};

// The chip rate for a frame divisor (active voice count).
double ChipRateForDivisor(unsigned divisor);

}  // namespace trombulato
