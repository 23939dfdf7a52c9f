// The whole render chain, as trombulato-render runs it: the module loaded through the control
// interface, the music started, the machine run in virtual time (timer interrupts, engine, port
// bus, software card), the card's frames converted to 48 kHz and written to a WAV file. One
// iteration is one second of music; x_realtime is seconds of music per second of CPU.
//
// The frames reach the converter either block by block as the machine renders them (about 31
// frames between two timer interrupts) or gathered into 8192-frame batches. The "stages" cases
// also time the card, the conversion and the file sink on their own (the card's figure is taken
// without the clock reads' own cost); the rest is the machine, the engine and the port bus.
//
// Modules: TROMBULATO_BENCH_MODULES (paths separated by ':') when set, else the three largest
// fetched modules; and always a built 8-channel song that starts eight new samples every tick.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/bench_modules.h"
#include "platform/audio/file_sink.h"
#include "platform/audio/rate_converter.h"

namespace trombulato::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What an empty interval measures: the clock reads' own share of every timed call.
double EmptyInterval() {
  constexpr int kReads = 20000;
  double total = 0;
  for (int i = 0; i < kReads; ++i) total += Since(Clock::now());
  return total / kReads;
}

// The card as the machine's audio source, with the time spent rendering summed up. The card is
// called about a thousand times a second of music, so the clock's own cost is taken off.
class TimedCard : public AudioSource {
 public:
  explicit TimedCard(Gf1Card& card) : card_(card) {}
  ~TimedCard() override {
    if (clock_) clock_->Forget(this);  // the machine may outlive this wrapper
  }
  unsigned FrameDivisor() const override { return card_.FrameDivisor(); }
  void AttachClock(FrameClock* clock) override {
    clock_ = clock;
    card_.AttachClock(clock);
  }
  void SetOneThread(bool on) override { card_.SetOneThread(on); }
  void Render(int16_t* stereo, size_t frames) override {
    const auto start = Clock::now();
    card_.Render(stereo, frames);
    seconds += Since(start);
    ++calls;
  }
  double NetSeconds(double emptyInterval) const { return seconds - calls * emptyInterval; }
  double seconds = 0;
  uint64_t calls = 0;

 private:
  Gf1Card& card_;
  FrameClock* clock_ = nullptr;
};

struct Chain {
  Chain(bool batched, bool timed) : batched(batched), timed(timed) {}
  bool batched;
  bool timed;
  RateConverter converter{48000};
  FileSink sink;
  std::vector<int16_t> pending;
  std::vector<int16_t> converted;
  double pendingRate = 0;
  double convertSeconds = 0;
  double sinkSeconds = 0;

  void Flush() {
    if (pending.empty()) return;
    Convert(pending.data(), pending.size() / 2, pendingRate);
    pending.clear();
  }
  void Convert(const int16_t* stereo, size_t frames, double rate) {
    const auto start = Clock::now();
    converted.clear();
    converter.Push(stereo, frames, rate, converted);
    const auto converted_at = Clock::now();
    sink.Write(converted.data(), converted.size() / 2);
    if (timed) {
      convertSeconds += std::chrono::duration<double>(converted_at - start).count();
      sinkSeconds += Since(converted_at);
    }
  }
  void Take(const int16_t* stereo, size_t frames, unsigned divisor) {
    const double rate = ChipRateForDivisor(divisor);
    if (!batched) return Convert(stereo, frames, rate);
    if (rate != pendingRate) Flush();
    pendingRate = rate;
    pending.insert(pending.end(), stereo, stereo + 2 * frames);
    if (pending.size() >= 2 * 8192) Flush();
  }
};

void BM_RenderChain(benchmark::State& state, std::string path, bool batched, bool timed) {
  BenchMachine m(false);
  TimedCard timedCard(m.card);
  m.pc.AttachAudio(timed ? static_cast<AudioSource*>(&timedCard) : &m.card);
  if (!m.Load(path)) {
    state.SkipWithError("the module did not load");
    return;
  }
  Chain chain(batched, timed);
  const std::string wav =
      (std::filesystem::temp_directory_path() / "trombulato-bench.wav").string();
  if (!chain.sink.Open(wav, 48000)) {
    state.SkipWithError("cannot write the WAV file");
    return;
  }
  m.pc.SetFrameSink([&chain](const int16_t* stereo, size_t frames, unsigned divisor) {
    chain.Take(stereo, frames, divisor);
  });
  StartMusic(m.control);
  for (auto _ : state) m.pc.RunMs(1000);
  chain.Flush();
  chain.sink.Close();

  const auto seconds = static_cast<double>(state.iterations());
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  if (timed) {
    const double empty = EmptyInterval();
    state.counters["card_ms_per_s"] = timedCard.NetSeconds(empty) * 1e3 / seconds;
    state.counters["card_calls_per_s"] = static_cast<double>(timedCard.calls) / seconds;
    state.counters["clock_ns_per_call"] = empty * 1e9;
    state.counters["convert_ms_per_s"] = chain.convertSeconds * 1e3 / seconds;
    state.counters["sink_ms_per_s"] = chain.sinkSeconds * 1e3 / seconds;
  }
}

void Register() {
  std::vector<std::filesystem::path> modules;
  if (const char* list = std::getenv("TROMBULATO_BENCH_MODULES")) {
    std::string rest = list;
    for (size_t colon; !rest.empty();
         rest = colon == std::string::npos ? "" : rest.substr(colon + 1)) {
      colon = rest.find(':');
      if (colon != 0) modules.emplace_back(rest.substr(0, colon));
    }
  } else {
    modules = FetchedModules();
    if (modules.size() > 3) modules.resize(3);
  }
  modules.push_back(ScratchFile("trombulato-bench-busy-8ch.mod", BusyModule("8CHN", 8, 4000)));
  for (const auto& path : modules) {
    const std::string name = path.filename().string();
    struct Variant {
      const char* name;
      bool batched;
      bool timed;
    };
    for (const Variant v : {Variant{"blocks", false, false}, Variant{"batched", true, false},
                            Variant{"stages", false, true}}) {
      benchmark::RegisterBenchmark(("BM_RenderChain/" + name + "/" + v.name).c_str(),
                                   BM_RenderChain, path.string(), v.batched, v.timed)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.5);
    }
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
