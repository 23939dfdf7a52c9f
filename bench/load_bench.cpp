// Loading a module: the file read through the DOS services and the upload of its samples through
// the card's ports (five writes a byte, handed to the card as one run a sample). Cases: a built
// module of 564 KB, and the largest fetched module when there is one. Counters: port writes per
// load and per second, the module's size, and the time per byte of the file (s_per_byte).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_machine.h"
#include "bench/bench_modules.h"
#include "loader/loader.h"

namespace trombulato::bench {
namespace {

void BM_LoadModule(benchmark::State& state, std::string path) {
  const auto bytes = static_cast<double>(std::filesystem::file_size(path));
  // The accesses are counted in one load of their own, so the timed loads run on the plain bus.
  BenchMachine counted(false, true);
  if (LoadModuleFile(counted.control.player, path.c_str()) != kLoadOk) {
    state.SkipWithError("the module did not load");
    return;
  }
  const uint64_t writes = counted.bus.writes;
  const uint64_t accesses = counted.bus.accesses();

  BenchMachine m(false);
  for (auto _ : state) {
    LoadModuleFile(m.control.player, path.c_str());
    state.PauseTiming();
    FreePatterns(m.control.player);
    state.ResumeTiming();
  }
  state.counters["KB"] = bytes / 1024;
  state.counters["s_per_byte"] = benchmark::Counter(
      bytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["port_writes"] = static_cast<double>(writes);
  state.counters["port_accesses"] = static_cast<double>(accesses);
  state.counters["port_writes_per_s"] =
      benchmark::Counter(static_cast<double>(writes) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// 31 samples filling a file of 564 KB with four 4-channel patterns.
std::string BuiltModule() {
  constexpr size_t kTarget = 564 * 1024;
  const size_t sample = (kTarget - ModuleBuilder::kHeader31 - 2 * 1024) / 31 & ~size_t{1};
  return ScratchFile("trombulato-bench-564k.mod", BusyModule("M.K.", 31, sample));
}

void Register() {
  benchmark::RegisterBenchmark("BM_LoadModule/built_564KB", BM_LoadModule, BuiltModule())
      ->Unit(benchmark::kMillisecond);
  const auto fetched = FetchedModules();
  if (!fetched.empty()) {
    benchmark::RegisterBenchmark(("BM_LoadModule/" + fetched.front().filename().string()).c_str(),
                                 BM_LoadModule, fetched.front().string())
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace trombulato::bench

int main(int argc, char** argv) {
  trombulato::bench::Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
