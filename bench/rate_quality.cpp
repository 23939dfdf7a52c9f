// rate_quality [INPUT_HZ...]: measures how faithfully each rate conversion takes the card's output
// to 48 kHz. For each test tone (-6 dBFS) it fits the tone's level in the output (passband
// flatness, relative to 1 kHz) and the level of every image the conversion can leave (k * input
// rate +- f, folded into 0..24 kHz), and finds the largest other component of the output spectrum.
// The floor asked of the render chain: flat to 0.1 dB up to 12 kHz, images and aliases below
// -90 dB. A second table covers the rest of the input's band, from 12 kHz to its Nyquist
// frequency (15,435 Hz at 20 voices): each tone's level, and how far below the tone as it went in
// its worst image comes out. Default input rates: 30,870 Hz (20 voices) and 44,100 Hz (14
// voices). "RC polyphase", "RC soxr" and "RC best" are RateConverter's methods (the renderer's
// default, libsoxr HQ, and --resampler best); the line at the end names the one it uses by
// default here. Below about 26 kHz in, no conversion can be flat to 12 kHz without images: the
// input's own Nyquist frequency is too near.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/converters.h"

namespace trombulato::bench {
namespace {

constexpr unsigned kOutRate = 48000;
constexpr double kAmplitude = 16384;  // -6 dBFS
constexpr size_t kWindow = 65536;     // output samples analysed
constexpr size_t kSkip = 8192;        // output samples left out at the start (the filter's delay)
constexpr double kPassbandTopHz = 12000;

const double kTonesHz[] = {20,   50,   100,  200,  500,   1000,  2000,  3000,  4000,  5000,
                           6000, 7000, 8000, 9000, 10000, 10500, 11000, 11500, 11800, 12000};
// Above the passband, up to just below the input's Nyquist frequency (those at or above it are
// left out for the rate).
const double kUpperTonesHz[] = {12500, 13000, 13500, 14000, 14500, 15000, 15300, 15400,
                                16000, 17000, 18000, 19000, 20000, 21000, 21900};

double Db(double ratio) {
  return 20 * std::log10(std::max(ratio, 1e-12));
}

// The left channel of the converted tone, kWindow samples after the start-up.
std::vector<double> Convert(const ConversionKind& kind, double inRate, double toneHz) {
  const size_t inFrames = static_cast<size_t>((kWindow + 2 * kSkip) * inRate / kOutRate);
  std::vector<int16_t> in(2 * inFrames);
  for (size_t i = 0; i < inFrames; ++i) {
    const auto s =
        static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * toneHz * i / inRate)));
    in[2 * i] = s;
    in[2 * i + 1] = s;
  }
  auto conversion = MakeConversion(kind, inRate, kOutRate);
  std::vector<int16_t> out;
  for (size_t at = 0; at < inFrames; at += 1024) {
    conversion->Push(in.data() + 2 * at, std::min<size_t>(1024, inFrames - at), out);
  }
  conversion->Finish(out);
  std::vector<double> left;
  for (size_t i = kSkip; i < kSkip + kWindow && 2 * i < out.size(); ++i) left.push_back(out[2 * i]);
  return left;
}

std::vector<double> Hann(size_t n) {
  std::vector<double> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
  return w;
}

// The complex amplitude of the component at `hz` (Hann-weighted, evaluated at the exact frequency,
// so there is no scalloping).
std::complex<double> Component(const std::vector<double>& x, const std::vector<double>& w,
                               double hz) {
  std::complex<double> sum = 0;
  double weight = 0;
  const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / kOutRate);
  std::complex<double> phasor = 1;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += w[i] * x[i] * phasor;
    weight += w[i];
    phasor *= step;
    if ((i & 1023) == 0) phasor /= std::abs(phasor);
  }
  return 2.0 * sum / weight;
}

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> root = std::polar(1.0, -2 * M_PI / len);
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= root;
      }
    }
  }
}

struct ToneResult {
  double gainDb;   // tone level out / in
  double imageDb;  // the largest predicted image, relative to the tone as it came out
  double imageHz;
  double spurDb;  // the largest other component anywhere, relative to the tone
  double spurHz;
};

ToneResult Measure(const ConversionKind& kind, double inRate, double toneHz) {
  const std::vector<double> x = Convert(kind, inRate, toneHz);
  const std::vector<double> w = Hann(x.size());
  const std::complex<double> tone = Component(x, w, toneHz);
  ToneResult r{Db(std::abs(tone) / kAmplitude), -300, 0, -300, 0};

  for (int k = 1; k <= 3; ++k) {
    for (int sign : {-1, 1}) {
      double hz = std::fmod(k * inRate + sign * toneHz, double{kOutRate});
      if (hz > kOutRate / 2.0) hz = kOutRate - hz;
      if (std::abs(hz - toneHz) < 20 || hz < 10) continue;
      const double level = Db(std::abs(Component(x, w, hz)) / std::abs(tone));
      if (level > r.imageDb) r = {r.gainDb, level, hz, r.spurDb, r.spurHz};
    }
  }

  // The output with the fitted tone taken out, through a Hann-windowed FFT. A component between
  // bins reads up to 1.4 dB low.
  std::vector<std::complex<double>> a(x.size());
  double weight = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double fitted = std::real(tone * std::polar(1.0, 2 * M_PI * toneHz * i / kOutRate));
    a[i] = w[i] * (x[i] - fitted);
    weight += w[i];
  }
  Fft(a);
  const double binHz = double{kOutRate} / a.size();
  for (size_t k = 2; k < a.size() / 2; ++k) {
    const double hz = k * binHz;
    if (std::abs(hz - toneHz) < 4 * binHz) continue;
    const double level = Db(2 * std::abs(a[k]) / weight / std::abs(tone));
    if (level > r.spurDb) {
      r.spurDb = level;
      r.spurHz = hz;
    }
  }
  return r;
}

// The tones above the passband, up to the input's Nyquist frequency: for each conversion the
// lowest level a tone comes out at and the worst image against the tone as it went in, then the
// renderer's default and its --resampler best tone by tone.
void UpperBand(const std::vector<double>& rates) {
  std::printf("\nAbove the passband: tones from 12.5 kHz to the input's Nyquist frequency\n");
  std::printf("%-14s %8s | %17s | %26s\n", "conversion", "in Hz", "tone out dB",
              "worst image dB re tone in");
  for (double inRate : rates) {
    for (const ConversionKind& kind : ConversionKinds()) {
      double lowGain = 0;
      double lowGainHz = 0;
      double worst = -300;
      double worstHz = 0;
      double worstToneHz = 0;
      for (double hz : kUpperTonesHz) {
        if (hz >= inRate / 2) continue;
        const ToneResult r = Measure(kind, inRate, hz);
        if (lowGainHz == 0 || r.gainDb < lowGain) {
          lowGain = r.gainDb;
          lowGainHz = hz;
        }
        // The image against the tone as it went in: what a listener hears of it beside the input.
        const double image = r.imageDb + r.gainDb;
        if (image > worst) {
          worst = image;
          worstHz = r.imageHz;
          worstToneHz = hz;
        }
      }
      if (lowGainHz == 0) continue;
      std::printf("%-14s %8.0f | %7.1f @%6.0f | %7.1f @%6.0f (tone %5.0f)\n", kind.name, inRate,
                  lowGain, lowGainHz, worst, worstHz, worstToneHz);
    }
  }
  for (const char* name : {"RC polyphase", "RC best"}) {
    for (const ConversionKind& kind : ConversionKinds()) {
      if (std::string(kind.name) != name) continue;
      for (double inRate : rates) {
        std::printf("%s at %.0f Hz; tone Hz: tone out dB, its worst image re tone in dB\n",
                    kind.name, inRate);
        for (double hz : kUpperTonesHz) {
          if (hz >= inRate / 2) continue;
          const ToneResult r = Measure(kind, inRate, hz);
          std::printf("  %5.0f: %6.1f, %6.1f @%6.0f\n", hz, r.gainDb, r.imageDb + r.gainDb,
                      r.imageHz);
        }
      }
    }
  }
}

}  // namespace
}  // namespace trombulato::bench

int main(int argc, char** argv) {
  using namespace trombulato::bench;
  std::vector<double> rates;
  for (int i = 1; i < argc; ++i) rates.push_back(std::atof(argv[i]));
  if (rates.empty()) rates = {617400.0 / 20, 617400.0 / 14};

  std::printf("Rate conversion to %u Hz, tones at -6 dBFS from 20 Hz to %.0f Hz\n", kOutRate,
              kPassbandTopHz);
  std::printf("%-14s %8s | %12s %10s | %16s | %16s | %s\n", "conversion", "in Hz", "flat +-dB",
              "at 12k dB", "worst image dB", "worst spur dB", "floor");
  for (double inRate : rates) {
    for (const ConversionKind& kind : ConversionKinds()) {
      double reference = 0;
      double lo = 1e9;
      double hi = -1e9;
      double top = 0;
      ToneResult worstImage{0, -300, 0, -300, 0};
      ToneResult worstSpur{0, -300, 0, -300, 0};
      bool failed = false;
      for (double hz : kTonesHz) {
        if (hz >= inRate / 2) continue;
        const ToneResult r = Measure(kind, inRate, hz);
        if (!std::isfinite(r.gainDb) || r.gainDb < -200) failed = true;
        if (hz == 1000) reference = r.gainDb;
        lo = std::min(lo, r.gainDb);
        hi = std::max(hi, r.gainDb);
        if (hz == kPassbandTopHz) top = r.gainDb;
        if (r.imageDb > worstImage.imageDb) worstImage = r;
        if (r.spurDb > worstSpur.spurDb) worstSpur = r;
      }
      const double flat = std::max(hi - reference, reference - lo);
      const bool meets =
          !failed && flat <= 0.1 && worstImage.imageDb < -90 && worstSpur.spurDb < -90;
      std::printf("%-14s %8.0f | %12.3f %10.3f | %7.1f @%6.0f | %7.1f @%6.0f | %s\n", kind.name,
                  inRate, flat, top - reference, worstImage.imageDb, worstImage.imageHz,
                  worstSpur.spurDb, worstSpur.spurHz,
                  failed  ? "failed"
                  : meets ? "meets"
                          : "below");
    }
  }
  UpperBand(rates);
  const bool soxr = trombulato::DefaultRateMethod() == trombulato::RateMethod::kSoxr;
  std::printf("RateConverter's default method: %s\n", soxr ? "RC soxr" : "RC polyphase");
  return 0;
}
