// The timer interrupt at its worst: an 8-channel song at speed 1 in which every row starts a note
// with a new sample on all eight channels, so every song tick is followed by a voice stage that
// starts eight new samples. Each benchmark iteration runs one song tick's worth of interrupts in
// virtual time; its time is the slowest single interrupt among them. Counters: the slowest
// interrupt of the whole run, the port accesses of the busiest interrupt of each kind (song tick,
// volume stage, voice stage), and the heap allocations made inside interrupts (there must be none).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/bench_modules.h"
#include "engine/timer.h"

namespace {

// Allocations are counted while an interrupt runs.
std::atomic<bool> gInInterrupt{false};
std::atomic<uint64_t> gInterruptAllocations{0};

}  // namespace

// The replacements below pair malloc with free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (gInInterrupt.load(std::memory_order_relaxed)) gInterruptAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace trombulato::bench {
namespace {

// Wraps the player's vector entry: times each interrupt and counts its port accesses.
struct InterruptProbe {
  InterruptVector inner;
  CountingBus* bus = nullptr;  // null: no counting
  PlayerState* state = nullptr;
  double slowestInTick = 0;
  double slowest = 0;
  uint64_t mostAccesses[3] = {0, 0, 0};  // song tick, volume stage, voice stage

  static void Handler(void* context) {
    auto& probe = *static_cast<InterruptProbe*>(context);
    const uint64_t before = probe.bus ? probe.bus->accesses() : 0;
    gInInterrupt = true;
    const auto start = std::chrono::steady_clock::now();
    probe.inner.handler(probe.inner.context);
    const auto end = std::chrono::steady_clock::now();
    gInInterrupt = false;
    const double seconds = std::chrono::duration<double>(end - start).count();
    probe.slowestInTick = std::max(probe.slowestInTick, seconds);
    probe.slowest = std::max(probe.slowest, seconds);
    if (probe.bus) {
      const uint64_t n = probe.bus->accesses() - before;
      const uint16_t step = probe.state->subStep;
      const int kind = step == 0 ? 0 : step == 4 ? 1 : step > 5 ? 2 : -1;
      if (kind >= 0) probe.mostAccesses[kind] = std::max(probe.mostAccesses[kind], n);
    }
  }

  void Install(EmulatedPc& pc) {
    inner = pc.GetVector(kTimerVector);
    pc.SetVector(kTimerVector, InterruptVector{&Handler, this});
  }
};

std::string BusyEightChannelModule() {
  static const std::string path =
      ScratchFile("trombulato-bench-busy-8ch.mod", BusyModule("8CHN", 8, 4000));
  return path;
}

constexpr uint64_t kInterruptsPerTick = 20;  // 1000 interrupts a second, 50 ticks a second

void BM_WorstInterrupt(benchmark::State& state) {
  // The port accesses, from a run on the counting bus (the song is the same every time).
  BenchMachine counted(false, true);
  if (!counted.Load(BusyEightChannelModule())) {
    state.SkipWithError("the module did not load");
    return;
  }
  StartMusic(counted.control);
  InterruptProbe countProbe;
  countProbe.bus = &counted.bus;
  countProbe.state = &counted.control.player.state;
  countProbe.Install(counted.pc);
  counted.pc.RunInterrupts(200 * kInterruptsPerTick);

  // The timing, on the plain bus with the card's frames on the timeline as in a real render.
  BenchMachine m(true);
  m.Load(BusyEightChannelModule());
  StartMusic(m.control);
  InterruptProbe probe;
  probe.Install(m.pc);
  m.pc.RunInterrupts(kInterruptsPerTick);  // past the first tick
  std::vector<double> perTick;
  perTick.reserve(state.max_iterations);
  gInterruptAllocations = 0;
  for (auto _ : state) {
    probe.slowestInTick = 0;
    m.pc.RunInterrupts(kInterruptsPerTick);
    state.SetIterationTime(probe.slowestInTick);
    perTick.push_back(probe.slowestInTick);
  }
  // The very slowest is mostly the host's doing (a preemption, a page fault); the 99th percentile
  // of the ticks' slowest interrupts shows the player's own worst.
  std::sort(perTick.begin(), perTick.end());
  state.counters["p99_us"] = perTick[perTick.size() * 99 / 100] * 1e6;
  state.counters["slowest_us"] = probe.slowest * 1e6;
  state.counters["tick_accesses"] = static_cast<double>(countProbe.mostAccesses[0]);
  state.counters["volume_stage_accesses"] = static_cast<double>(countProbe.mostAccesses[1]);
  state.counters["voice_stage_accesses"] = static_cast<double>(countProbe.mostAccesses[2]);
  state.counters["allocations"] = static_cast<double>(gInterruptAllocations.load());
}
BENCHMARK(BM_WorstInterrupt)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace trombulato::bench

BENCHMARK_MAIN();
