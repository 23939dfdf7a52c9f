// The software card alone at its own rate (20 active voices: 30,870 frames a second), with 4, 8
// or 20 of its voices sounding and the rest stopped. frames/s over 30,870 is the real-time factor.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/card_program.h"
#include "platform/gf1/gf1.h"

namespace trombulato::bench {
namespace {

constexpr size_t kFramesPerCall = 1024;

void BM_CardRender(benchmark::State& state) {
  MappedBus bus;
  Gf1Card card(kBase);
  card.MapOn(bus);
  CardProgrammer program(bus);
  program.Start();
  const auto sounding = static_cast<uint8_t>(state.range(0));
  for (uint8_t v = 0; v < sounding; ++v) program.Sound(v);

  std::vector<int16_t> out(2 * kFramesPerCall);
  const double chipRate = card.FrameRate();
  for (auto _ : state) {
    card.Render(out.data(), kFramesPerCall);
    benchmark::DoNotOptimize(out.data());
  }
  const auto frames = static_cast<double>(state.iterations() * kFramesPerCall);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["x_realtime"] = benchmark::Counter(frames / chipRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CardRender)->ArgName("sounding")->Arg(4)->Arg(8)->Arg(20);

}  // namespace
}  // namespace trombulato::bench

BENCHMARK_MAIN();
