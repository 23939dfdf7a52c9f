#include "platform/audio/realtime_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/device_sink.h"
#include "platform/audio/file_sink.h"

namespace trombulato {
namespace {

using Clock = std::chrono::steady_clock;

// Chip frames rendered and converted in one go: a background buffer's worth at 48 kHz.
constexpr size_t kMaxChipFrames = 8192;
constexpr uint64_t kPacingSliceUnits = kTimeUnitsPerSecond / 100;  // catch up in 10 ms steps
// The times the device buffer reaches: 8192 and 512 frames at 48 kHz and at 44.1 kHz.
constexpr double kBackgroundSeconds = 0.15;
constexpr double kLiveSeconds = 0.008;

uint64_t NanosecondsToUnits(uint64_t ns) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * kTimeUnitsPerSecond /
                               1000000000u);
}

}  // namespace

unsigned DeviceBufferFrames(Latency latency, unsigned rate) {
  const double seconds = latency == Latency::kLive ? kLiveSeconds : kBackgroundSeconds;
  const auto wanted = static_cast<unsigned>(std::ceil(seconds * rate));
  unsigned frames = 64;
  while (frames < wanted && frames < 32768) frames *= 2;
  return frames;
}

struct RealTimeDriver::Impl {
  Impl(EmulatedPc& machine, AudioSource& source, RealTimeOptions opts)
      : pc(machine), card(source), options(std::move(opts)) {}

  // Device thread: fill the device's buffer with converted frames, running the machine as far as
  // the chip frames behind them reach. While the foreground holds the clock the device plays
  // silence: a callback must not wait.
  void Pull(int16_t* out, size_t frames) {
    std::unique_lock use(machineUse, std::try_to_lock);
    if (!use.owns_lock()) {
      std::fill(out, out + 2 * frames, int16_t{0});
      if (options.played) options.played(out, frames);
      return;
    }
    // The buffer starts with the frames converted last time and not yet played, which lie before
    // the machine's present.
    const uint64_t leftover = pending.frames - pendingAt;
    const uint64_t back = leftover * kTimeUnitsPerSecond / converter->outputRate();
    const uint64_t machineNow = pc.now();
    NoteBuffer(machineNow > back ? machineNow - back : 0);
    size_t filled = 0;
    while (filled < frames) {
      if (pendingAt < pending.frames) {
        const size_t n = std::min(pending.frames - pendingAt, frames - filled);
        std::copy_n(pending.stereo + 2 * pendingAt, 2 * n, out + 2 * filled);
        pendingAt += n;
        filled += n;
        continue;
      }
      pending = {};
      pendingAt = 0;
      // The request is sized at the divisor in force now; the frames come back with the divisor
      // they were really rendered at, should the foreground have changed it in between.
      const double estimate = ChipRateForDivisor(card.FrameDivisor());
      const double wanted = std::ceil((frames - filled) * estimate / converter->outputRate());
      const size_t ask = std::clamp<size_t>(static_cast<size_t>(wanted), 1, kMaxChipFrames);
      unsigned divisor = 0;
      const size_t got = pc.RenderFrames(chip.data(), ask, &divisor);
      if (got == 0) {  // no card attached: silence
        std::fill(out + 2 * filled, out + 2 * frames, int16_t{0});
        break;
      }
      // Converted into the converter's own buffer, which stays as it is until its next call.
      converter->Convert(chip.data(), got, ChipRateForDivisor(divisor), pending);
      AfterConversion(pending.stereo, pending.frames);
      if (file.isOpen()) file.Write(pending.stereo, pending.frames);
    }
    if (options.played) options.played(out, frames);
  }

  // Virtual-time frames of the pacing driver: to the file, or dropped.
  void Sink(const int16_t* stereo, size_t frames, unsigned divisor) {
    if (!file.isOpen() || unheard) return;
    RateConverter::Output converted;
    converter->Convert(stereo, frames, ChipRateForDivisor(divisor), converted);
    AfterConversion(converted.stereo, converted.frames);
    file.Write(converted.stereo, converted.frames);
  }

  void AfterConversion(int16_t* stereo, size_t frames) {
    if (frames > 0 && options.afterConversion) options.afterConversion(stereo, frames);
  }

  // The pacing thread: the machine follows the wall clock, less the time spent paused. It wakes
  // once per buffer's time, as a device would ask, and runs the machine up to the present; at the
  // stop once more, so that the machine has run until then (a machine that fell far behind is not
  // made to catch up there: at most one period more).
  void Pace() {
    Clock::time_point last = Clock::now();
    Clock::time_point next = last + period;
    const uint64_t periodUnits = NanosecondsToUnits(static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(period).count()));
    uint64_t owedNs = 0;
    uint64_t doneUnits = 0;
    std::unique_lock lock(pacingLock);
    for (bool stopping = false; !stopping;) {
      // A pause or a resume wakes it at once, so that the machine stops at the pause's moment.
      wake.wait_until(lock, next, [&] { return stopPacing || poked; });
      stopping = stopPacing;
      if (!poked) {
        next += period;
        if (next < Clock::now()) next = Clock::now() + period;  // after a stall: no burst of wakes
      }
      poked = false;
      lock.unlock();
      {
        // Taken before the clock is read: the time the foreground held the machine is not owed.
        std::lock_guard use(machineUse);
        const Clock::time_point now = Clock::now();
        Clock::duration spentPaused{};
        {
          std::lock_guard pauses(pacingLock);
          spentPaused = pausedFor;
          pausedFor = {};
          if (pausedSince) {
            spentPaused += now - std::max(*pausedSince, last);
            pausedSince = now;
          }
        }
        if (held) {
          held = false;
        } else if (now - last > spentPaused) {
          owedNs += static_cast<uint64_t>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(now - last - spentPaused)
                  .count());
        }
        last = now;
        uint64_t target = NanosecondsToUnits(owedNs);
        if (stopping) target = std::min(target, doneUnits + periodUnits);
        while (doneUnits < target && (stopping || !stopRequested.load())) {
          const uint64_t slice = std::min(target - doneUnits, kPacingSliceUnits);
          pc.RunFor(slice);
          doneUnits += slice;
        }
      }
      lock.lock();
    }
  }

  // Where the buffer handed to the device now begins on the machine's timeline.
  void NoteBuffer(uint64_t machineTime) {
    std::lock_guard lock(heardLock);
    bufferStart = machineTime;
    bufferAt = Clock::now();
  }

  // The pacing thread's count of the time paused, from the moment of the call.
  void Paused(bool on) {
    {
      std::lock_guard lock(pacingLock);
      const Clock::time_point now = Clock::now();
      if (on && !pausedSince) pausedSince = now;
      if (!on && pausedSince) {
        pausedFor += now - *pausedSince;
        pausedSince.reset();
      }
      poked = true;
    }
    wake.notify_all();
  }

  // Returns false when the file's last frames or its header could not be written.
  bool FinishFile() {
    if (!file.isOpen()) return true;
    std::vector<int16_t> converted;
    converter->Finish(converted);
    AfterConversion(converted.data(), converted.size() / 2);
    const bool wrote = file.Write(converted.data(), converted.size() / 2);
    if (file.Close() && wrote) return true;
    error = file.error();
    return false;
  }

  EmulatedPc& pc;
  AudioSource& card;
  RealTimeOptions options;
  std::atomic<Mode> mode{Mode::kStopped};
  std::atomic<bool> paused{false};
  std::string error;
  std::string deviceError;

  std::unique_ptr<RateConverter> converter;
  FileSink file;
  DeviceSink device;
  std::vector<int16_t> chip = std::vector<int16_t>(2 * kMaxChipFrames);
  RateConverter::Output pending;  // converted frames, from pendingAt on not yet given to the device
  size_t pendingAt = 0;

  // What the device was last handed, for HeardTime.
  mutable std::mutex heardLock;
  uint64_t bufferStart = 0;  // machine time of its first frame
  Clock::time_point bufferAt{};
  uint64_t bufferUnits = 0;  // the device buffer's time, in machine units

  std::thread pacer;
  Clock::duration period{};  // the device buffer's time: how often the pacing thread wakes
  std::mutex pacingLock;
  std::condition_variable wake;
  bool stopPacing = false;
  bool poked = false;  // a pause or a resume since the pacing thread last woke
  // The wall time spent paused since the pacing thread last counted it, and the pause under way.
  Clock::duration pausedFor{};
  std::optional<Clock::time_point> pausedSince;
  std::atomic<bool> stopRequested{false};

  // Held by whoever runs the machine: the device callback, the pacing thread, or RunUnheard.
  std::mutex machineUse;
  bool held = false;  // under machineUse: the foreground held the machine since the last pace
  std::atomic<bool> unheard{false};  // frames the machine renders now are dropped
};

RealTimeDriver::RealTimeDriver(EmulatedPc& pc, AudioSource& card, RealTimeOptions options)
    : impl_(std::make_unique<Impl>(pc, card, std::move(options))) {}

RealTimeDriver::~RealTimeDriver() {
  Stop();
}

bool RealTimeDriver::Start() {
  Impl& d = *impl_;
  if (d.mode.load() != Mode::kStopped) return true;
  const unsigned rate =
      d.options.sinkRate != 0
          ? d.options.sinkRate
          : static_cast<unsigned>(std::lround(ChipRateForDivisor(d.card.FrameDivisor())));
  // The clock's thread and the foreground both reach the machine from here on.
  d.pc.SetOneThread(false);
  d.converter = std::make_unique<RateConverter>(rate);
  d.pending = {};
  d.pendingAt = 0;
  d.deviceError.clear();
  if (!d.options.filePath.empty() && !d.file.Open(d.options.filePath, rate)) {
    d.error = d.file.error();
    return false;
  }
  const unsigned bufferFrames = d.options.deviceBufferFrames != 0
                                    ? d.options.deviceBufferFrames
                                    : DeviceBufferFrames(d.options.latency, rate);
  d.bufferUnits = uint64_t{bufferFrames} * kTimeUnitsPerSecond / rate;
  d.NoteBuffer(d.pc.now());
  if (d.options.useDevice &&
      d.device.Open(
          rate, [&d](int16_t* out, size_t frames) { d.Pull(out, frames); }, bufferFrames)) {
    d.mode.store(Mode::kDevice);
    d.device.Pause(d.paused.load());
    return true;
  }
  // No device: quietly on the wall clock instead; the host may tell its user why.
  d.error = d.device.error();
  d.deviceError = d.device.error();
  d.period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double(bufferFrames) / rate));
  // The card's frames reach the sink in pieces as the machine runs; the file's converter takes
  // them in batches.
  d.converter->SetGather(kMaxChipFrames);
  d.pc.SetFrameSink([&d](const int16_t* stereo, size_t frames, unsigned divisor) {
    d.Sink(stereo, frames, divisor);
  });
  d.stopPacing = false;
  d.poked = false;
  d.pausedFor = {};
  if (d.pausedSince) d.pausedSince = Clock::now();  // paused before the start
  d.stopRequested.store(false);
  d.mode.store(Mode::kPacing);
  d.pacer = std::thread([&d] { d.Pace(); });
  return true;
}

bool RealTimeDriver::Stop() {
  Impl& d = *impl_;
  const Mode mode = d.mode.load();
  if (mode == Mode::kDevice) {
    d.device.Close();
  } else if (mode == Mode::kPacing) {
    d.stopRequested.store(true);
    {
      std::lock_guard lock(d.pacingLock);
      d.stopPacing = true;
    }
    d.wake.notify_all();
    d.pacer.join();
    d.pc.SetFrameSink(nullptr);
  } else {
    return true;
  }
  const bool completed = d.FinishFile();
  d.mode.store(Mode::kStopped);
  return completed;
}

void RealTimeDriver::Pause() {
  impl_->Paused(true);
  impl_->paused.store(true);
  if (impl_->mode.load() == Mode::kDevice) impl_->device.Pause(true);
}

void RealTimeDriver::Resume() {
  impl_->Paused(false);
  impl_->paused.store(false);
  if (impl_->mode.load() == Mode::kDevice) impl_->device.Pause(false);
}

void RealTimeDriver::RunUnheard(const std::function<void()>& work) {
  Impl& d = *impl_;
  std::lock_guard use(d.machineUse);
  d.unheard = true;
  work();
  d.unheard = false;
  d.held = true;
  // What was converted before the seek belongs to the old place in the song.
  d.pending = {};
  d.pendingAt = 0;
  d.NoteBuffer(d.pc.now());
}

uint64_t RealTimeDriver::HeardTime() const {
  const Impl& d = *impl_;
  if (d.mode.load() != Mode::kDevice) return d.pc.now();
  std::lock_guard lock(d.heardLock);
  // A buffer is heard about a buffer's time after it was handed over (the sound server holds
  // about that much ahead of it), and then in real time; no further than its own start while the
  // device asks for no more (paused, or late).
  const auto since =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - d.bufferAt);
  const uint64_t played =
      std::min(d.bufferUnits,
               NanosecondsToUnits(static_cast<uint64_t>(std::max<int64_t>(0, since.count()))));
  const uint64_t heard = d.bufferStart + played;
  return heard > d.bufferUnits ? heard - d.bufferUnits : 0;
}

RealTimeDriver::Mode RealTimeDriver::mode() const {
  return impl_->mode.load();
}
bool RealTimeDriver::paused() const {
  return impl_->paused.load();
}
const std::string& RealTimeDriver::error() const {
  return impl_->error;
}
const std::string& RealTimeDriver::deviceError() const {
  return impl_->deviceError;
}
std::string RealTimeDriver::deviceDriver() const {
  return impl_->mode.load() == Mode::kDevice ? impl_->device.driverName() : std::string();
}
unsigned RealTimeDriver::outputRate() const {
  return impl_->converter ? impl_->converter->outputRate() : 0;
}

}  // namespace trombulato
