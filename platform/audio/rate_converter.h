#pragma once
// Converts the card's frames (16-bit stereo at the chip's rate) to a sink's rate. A change of the
// chip's rate (the active voice count) drains the running conversion and starts a new one, so no
// frame is lost and none is played at the wrong rate.
//
// Two ways to convert: the project's polyphase filter for the exact ratio (the default: about ten
// times faster, flat to 0.01 dB up to 12 kHz, images below -100 dB), or libsoxr's high-quality
// recipe. The environment variable TROMBULATO_RATE_CONVERTER=soxr picks libsoxr for every
// converter made with kDefault; a rate pair the polyphase filter cannot take exactly (an input
// rate that is neither whole hertz nor the chip's clock over a voice count) goes to libsoxr too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace trombulato {

constexpr unsigned kDefaultSinkRateHz = 48000;

enum class RateMethod {
  kDefault,    // kPolyphase, unless TROMBULATO_RATE_CONVERTER says "soxr"
  kPolyphase,  // the exact-ratio polyphase filter (libsoxr where it cannot take the pair)
  kSoxr,       // libsoxr, high quality
};

class PolyphaseConverter;

class RateConverter {
 public:
  // outputRate 0: the rate of the first input (rounded to whole hertz), kept from then on.
  explicit RateConverter(unsigned outputRate = kDefaultSinkRateHz,
                         RateMethod method = RateMethod::kDefault);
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
  // The method chosen (never kDefault), and the one running now: kDefault while frames pass
  // through unchanged or no conversion has begun.
  RateMethod method() const { return method_; }
  RateMethod running() const;

 private:
  struct Soxr;
  bool Begin();
  unsigned outputRate_;
  RateMethod method_;
  double inputRate_ = 0;
  unsigned restarts_ = 0;
  std::unique_ptr<PolyphaseConverter> polyphase_;
  std::unique_ptr<Soxr> soxr_;
};

// The method TROMBULATO_RATE_CONVERTER names: kSoxr for "soxr", else kPolyphase.
RateMethod DefaultRateMethod();

// The chip rate for a frame divisor (active voice count).
double ChipRateForDivisor(unsigned divisor);

}  // namespace trombulato
