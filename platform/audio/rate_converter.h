#pragma once
// Converts the card's frames (16-bit stereo at the chip's rate) to a sink's rate. A change of the
// chip's rate (the active voice count) drains the running conversion and starts a new one, so no
// frame is lost and none is played at the wrong rate.
//
// Two ways to convert: the project's polyphase filter for the exact ratio (the default: about ten
// times faster, flat to 0.01 dB up to 12 kHz, images below -100 dB), or libsoxr's high-quality
// recipe (or its very-high-quality one, asked for by name). The environment variable
// TROMBULATO_RATE_CONVERTER=soxr picks libsoxr for every
// converter made with kDefault; a rate pair the polyphase filter cannot take exactly (an input
// rate that is neither whole hertz nor the chip's clock over a voice count) goes to libsoxr too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace trombulato {

constexpr unsigned kDefaultSinkRateHz = 48000;

enum class RateMethod {
  kDefault,       // kPolyphase, unless TROMBULATO_RATE_CONVERTER says "soxr"
  kPolyphase,     // the exact-ratio polyphase filter (libsoxr where it cannot take the pair)
  kSoxr,          // libsoxr, high quality
  kSoxrVeryHigh,  // libsoxr, very high quality: for listeners who ask for the best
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

  // Fewer, larger conversions: the polyphase filter holds what it is given until `frames` input
  // frames have come since it last converted, and then converts them in one go. The output comes
  // later (a rate change or Finish gives what is held); the stream is the same. 0: none held.
  void SetGather(size_t frames) { gather_ = frames; }

  // Like Push, with the output left in a buffer of the converter's own, valid until its next
  // call: no copy into the caller's vector, and no part of it cleared before it is written. The
  // caller may change the frames there (a stage after the conversion works on them in place).
  struct Output {
    int16_t* stereo = nullptr;
    size_t frames = 0;
  };
  bool Convert(const int16_t* stereo, size_t frames, double inputRate, Output& out);
  // The frames what is gathered so far gives, without waiting for the rest of the batch (the
  // stream goes on as it would have).
  void Flush(Output& out);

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
  size_t gather_ = 0;
  size_t gathered_ = 0;         // input frames the polyphase filter holds unconverted
  std::vector<int16_t> own_;    // Convert's output; only grows, so it is cleared once
  std::vector<int16_t> spill_;  // Convert's output from the other paths
};

// The method TROMBULATO_RATE_CONVERTER names: kSoxr for "soxr", else kPolyphase.
RateMethod DefaultRateMethod();

// The chip rate for a frame divisor (active voice count).
double ChipRateForDivisor(unsigned divisor);

}  // namespace trombulato
