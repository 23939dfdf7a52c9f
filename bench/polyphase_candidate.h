#pragma once
// A candidate for the render chain's rate conversion, measured here beside libsoxr: a polyphase
// FIR for the exact ratio between the card's rate (617,400 / N) and the sink's, with one
// Kaiser-windowed sinc phase per output position. Passband to 12 kHz, stopband from the first
// image of 12 kHz (input rate - 12 kHz) at 100 dB. Plain C++ with vector types, no library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace trombulato::bench {

class PolyphaseCandidate {
 public:
  using Lanes = float __attribute__((vector_size(32)));  // 8 taps at a time
  static constexpr int kLanes = 8;

  // inRate = chipClock / divisor, as the card gives it.
  PolyphaseCandidate(uint32_t chipClock, unsigned divisor, unsigned outRate) {
    const uint64_t up = uint64_t{outRate} * divisor;  // out / in = up / down
    const uint64_t g = std::gcd(up, uint64_t{chipClock});
    up_ = static_cast<uint32_t>(up / g);
    down_ = static_cast<uint32_t>(chipClock / g);
    const double in = static_cast<double>(chipClock) / divisor;
    double pass = std::min(12000.0, 0.4 * in);
    double stop = std::max(in - pass, 0.5 * in + 1);
    stop = std::min(stop, 0.5 * outRate + (0.5 * outRate - pass));  // below out Nyquist's mirror
    const double attenuation = 100;
    const double beta = 0.1102 * (attenuation - 8.7);
    const double width = 2 * M_PI * (stop - pass) / in;
    int taps = static_cast<int>(std::ceil((attenuation - 7.95) / (2.285 * width))) + 1;
    taps = (taps + kLanes - 1) / kLanes * kLanes;
    taps_ = taps;
    const double cutoff = (pass + stop) / 2 / in;  // cycles per input sample
    coefficients_.assign(size_t(up_) * taps_ / kLanes, Lanes{});
    // Output j lies `frac` = phase / up of an input sample after buffer index base + center.
    const double center = taps_ / 2 - 1;
    const double halfSpan = taps_ / 2.0;
    const double i0Beta = BesselI0(beta);
    for (uint32_t p = 0; p < up_; ++p) {
      float* c = reinterpret_cast<float*>(&coefficients_[size_t(p) * taps_ / kLanes]);
      double sum = 0;
      for (int k = 0; k < taps_; ++k) {
        const double t = k - center - double(p) / up_;  // input samples from the output's time
        const double x = 2 * cutoff * t;
        const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double r = t / halfSpan;
        const double w = std::abs(r) >= 1 ? 0.0 : BesselI0(beta * std::sqrt(1 - r * r)) / i0Beta;
        c[k] = static_cast<float>(2 * cutoff * sinc * w);
        sum += c[k];
      }
      for (int k = 0; k < taps_; ++k) c[k] = static_cast<float>(c[k] / sum);  // unity at DC
    }
    left_.assign(taps_, 0.0f);
    right_.assign(taps_, 0.0f);
  }

  int taps() const { return taps_; }

  __attribute__((target_clones("avx2", "default"))) void Push(const int16_t* stereo, size_t frames,
                                                              std::vector<int16_t>& out) {
    const size_t held = left_.size();
    left_.resize(held + frames);
    right_.resize(held + frames);
    for (size_t i = 0; i < frames; ++i) {
      left_[held + i] = stereo[2 * i];
      right_[held + i] = stereo[2 * i + 1];
    }
    // Output j uses inputs base .. base + taps - 1, base = floor(j * down / up) from the start.
    const size_t have = left_.size();
    size_t at = out.size();
    out.resize(at + 2 * (frames * up_ / down_ + 2));
    while (base_ + taps_ <= have) {
      const Lanes* c = &coefficients_[size_t(phase_) * taps_ / kLanes];
      const float* l = &left_[base_];
      const float* r = &right_[base_];
      Lanes sl{};
      Lanes sr{};
      for (int k = 0; k < taps_ / kLanes; ++k) {
        Lanes a;
        Lanes b;
        std::memcpy(&a, l + k * kLanes, sizeof a);
        std::memcpy(&b, r + k * kLanes, sizeof b);
        sl += a * c[k];
        sr += b * c[k];
      }
      out[at++] = Round(Sum(sl));
      out[at++] = Round(Sum(sr));
      phase_ += down_;
      base_ += phase_ / up_;
      phase_ %= up_;
    }
    out.resize(at);
    // Keep what later outputs still need.
    left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(base_));
    right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(base_));
    base_ = 0;
  }

 private:
  static double BesselI0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 40; ++k) {
      term *= (x / (2 * k)) * (x / (2 * k));
      sum += term;
    }
    return sum;
  }
  static float Sum(Lanes v) {
    return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
  }
  static int16_t Round(float v) {
    return static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
  }

  uint32_t up_ = 1;
  uint32_t down_ = 1;
  int taps_ = 0;
  std::vector<Lanes> coefficients_;
  std::vector<float> left_;
  std::vector<float> right_;
  size_t base_ = 0;
  uint32_t phase_ = 0;
};

}  // namespace trombulato::bench
