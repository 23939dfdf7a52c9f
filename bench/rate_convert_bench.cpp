// The rate conversion alone: card frames at 30,870 Hz (20 active voices) and 44,100 Hz (14) to
// 48 kHz, pushed in blocks of a timer interrupt's worth (about 31 frames), what the renderer
// hands over between two card calls (about 790), and 8192 frames; the project's RateConverter
// with each of its methods (the polyphase filter, libsoxr HQ) beside libsoxr's own recipes.
// Counters: input frames per second, the real-time factor of the card's rate and the CPU time
// per second of music.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/converters.h"

namespace trombulato::bench {
namespace {

// A second of busy card output: a few partials and a little noise, so nothing is trivially silent.
std::vector<int16_t> CardLikeInput(double chipRate) {
  const size_t frames = static_cast<size_t>(chipRate);
  std::vector<int16_t> in(2 * frames);
  uint32_t noise = 12345;
  for (size_t i = 0; i < frames; ++i) {
    const double t = i / chipRate;
    noise = noise * 1664525u + 1013904223u;
    const double n = static_cast<int32_t>(noise >> 16) - 32768;
    const double s = 7000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * 3170 * t) +
                     3000 * std::sin(2 * M_PI * 9100 * t) + 0.05 * n;
    in[2 * i] = static_cast<int16_t>(s);
    in[2 * i + 1] = static_cast<int16_t>(-s * 0.7);
  }
  return in;
}

void BM_RateConversion(benchmark::State& state) {
  const ConversionKind& kind = ConversionKinds()[static_cast<size_t>(state.range(0))];
  const auto block = static_cast<size_t>(state.range(1));
  const double chipRate = 617400.0 / double(state.range(2));
  state.SetLabel(kind.name);
  const std::vector<int16_t> input = CardLikeInput(chipRate);
  const size_t frames = input.size() / 2;
  auto conversion = MakeConversion(kind, chipRate, 48000);
  std::vector<int16_t> out;
  out.reserve(4 * 48000);
  size_t at = 0;
  for (auto _ : state) {
    const size_t n = std::min(block, frames - at);
    out.clear();
    if (!conversion->Push(input.data() + 2 * at, n, out)) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out.data());
    at = (at + n) % frames;
  }
  const auto done = static_cast<double>(state.iterations()) * static_cast<double>(block);
  state.SetItemsProcessed(static_cast<int64_t>(done));
  state.counters["x_realtime"] = benchmark::Counter(done / chipRate, benchmark::Counter::kIsRate);
  // The CPU time per second of music.
  state.counters["cpu_per_music_s"] = benchmark::Counter(
      done / chipRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int kind = 0; kind < static_cast<int>(ConversionKinds().size()); ++kind) {
    for (int voices : {20, 14}) {
      for (int block : {31, 790, 8192}) b->Args({kind, block, voices});
    }
  }
}
BENCHMARK(BM_RateConversion)->ArgNames({"kind", "block", "voices"})->Apply(Cases);

}  // namespace
}  // namespace trombulato::bench

BENCHMARK_MAIN();
