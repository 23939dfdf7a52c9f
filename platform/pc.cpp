#include "platform/pc.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "host/spin_lock.h"

namespace trombulato {
namespace {

constexpr size_t kChunkFrames = 1024;  // frames per call of the virtual-time frame sink

// Channel 0 of the interval timer; the other channels are not wired to anything here.
class IntervalTimer : public PortDevice {
 public:
  explicit IntervalTimer(std::function<void(uint32_t)> loaded) : loaded_(std::move(loaded)) {}

  uint8_t in8(uint16_t) override { return 0x00; }

  void out8(uint16_t port, uint8_t value) override {
    if (port == kPitModePort) {
      if ((value >> 6) != 0) return;  // only channel 0 counts here
      access_ = (value >> 4) & 0x03;
      highNext_ = access_ == 2;
      return;
    }
    if (port != kPitChannel0Port || access_ == 0) return;
    if (highNext_) {
      count_ = static_cast<uint16_t>((count_ & 0x00FF) | (value << 8));
    } else {
      count_ = static_cast<uint16_t>((count_ & 0xFF00) | value);
    }
    // Low then high: the count is loaded once its last byte has arrived.
    const bool complete = access_ != 3 || highNext_;
    if (access_ == 3) highNext_ = !highNext_;
    if (complete) loaded_(count_ == 0 ? 65536u : count_);
  }

 private:
  std::function<void(uint32_t)> loaded_;
  uint8_t access_ = 3;
  bool highNext_ = false;
  uint16_t count_ = 0;
};

// The interrupt controller, as far as IRQ 0 goes: one request latch, one in-service bit, the mask.
// The machine raises and takes requests with the timeline held; the ports reach the three without
// it (the end of interrupt comes once per interrupt): each is one atomic value, so an access lands
// wholly before or after a step of the machine, as it would at the lock.
class InterruptController : public PortDevice {
 public:
  uint8_t in8(uint16_t port) override {
    if (port == kPicDataPort) return mask.load(std::memory_order_acquire);
    return pending.load(std::memory_order_acquire) ? 0x01 : 0x00;
  }

  void out8(uint16_t port, uint8_t value) override {
    if (port == kPicDataPort) {
      mask.store(value, std::memory_order_release);
    } else if ((value & 0x38) == kEndOfInterrupt) {
      // With nothing in service this changes nothing, as on the real part.
      inService.store(false, std::memory_order_release);
    }
  }

  bool Deliverable() const {
    return pending.load(std::memory_order_acquire) && !inService.load(std::memory_order_acquire) &&
           (mask.load(std::memory_order_acquire) & 0x01) == 0;
  }

  std::atomic<bool> pending{false};
  std::atomic<bool> inService{false};
  std::atomic<uint8_t> mask{0x00};
};

}  // namespace

struct EmulatedPc::Impl final : FrameClock {
  Impl() : timer([this](uint32_t divisor) { LoadTimer(divisor); }) {
    bus.Map(kPitChannel0Port, kPitModePort, timer);
    bus.Map(kPicCommandPort, kPicDataPort, controller);
    vectors[kTimerVector] = InterruptVector{&BiosTimerHandler, this};
    nextIrq = TimerPeriod();
  }

  ~Impl() {
    if (audio) audio->AttachClock(nullptr);
  }

  // The power-on handler of the timer interrupt: it counts and acknowledges.
  static void BiosTimerHandler(void* context) {
    auto* self = static_cast<Impl*>(context);
    self->biosCalls.fetch_add(1, std::memory_order_relaxed);
    self->bus.out8(kPicCommandPort, kEndOfInterrupt);
  }

  uint64_t TimerPeriod() const { return uint64_t{divisor} * kChipClockHz; }

  // A newly loaded count restarts the counter: the next interrupt comes one period from now.
  void LoadTimer(uint32_t newDivisor) {
    std::lock_guard guard(timeline);
    divisor = newDivisor;
    nextIrq = now + TimerPeriod();
  }

  // Renders every frame whose time lies before `limit`. Called with the timeline held.
  // While the real-time side is filling a buffer, the frames go there instead of to the sink.
  void RenderFramesBefore(uint64_t limit) {
    if (!audio) return;
    while (nextFrame < limit) {
      const unsigned voices = audio->FrameDivisor();
      const uint64_t period = uint64_t{voices} * kPitInputHz;
      const uint64_t due = (limit - nextFrame + period - 1) / period;
      if (fill.stereo) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(due, fill.frames - fill.done));
        if (chunk == 0) return;  // the buffer is full: the rest waits for the next one
        audio->Render(fill.stereo + 2 * fill.done, chunk);
        fill.done += chunk;
        nextFrame += chunk * period;
        continue;
      }
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(due, kChunkFrames));
      audio->Render(scratch.data(), chunk);
      nextFrame += chunk * period;
      if (sink) sink(scratch.data(), chunk, voices);
    }
  }

  // Whether frames before now wait to be rendered. Called with the timeline held.
  void NoteFramesBehind() {
    framesBehind_.store(audio != nullptr && nextFrame < now, std::memory_order_release);
  }

  // Raises IRQ 0 at its time. The frames before it are rendered when the card is next reached
  // (or at the end of the run). Called with the timeline held.
  void RaiseTimerInterrupt() {
    now = nextIrq;
    nextIrq += TimerPeriod();
    ++raised;
    // A second edge while one is pending is lost, as on the latch.
    controller.pending.store(true, std::memory_order_release);
    NoteFramesBehind();
  }

  // Renders what is due before now, in whole blocks only while frames are deferred.
  void RenderToNow() {
    if (deferred && audio) {
      const uint64_t block = uint64_t{kChunkFrames} * audio->FrameDivisor() * kPitInputHz;
      if (now > nextFrame + block) RenderFramesBefore(now - (now - nextFrame) % block);
    } else {
      RenderFramesBefore(now);
    }
    NoteFramesBehind();
  }

  // FrameClock: the card is about to be reached.
  void CatchUp() override {
    if (!framesBehind()) return;
    std::lock_guard guard(timeline);
    RenderFramesBefore(now);
    NoteFramesBehind();
  }

  void Forget(AudioSource* source) override {
    std::lock_guard guard(timeline);
    if (audio != source) return;
    audio = nullptr;
    NoteFramesBehind();
  }

  bool Deliverable() const { return controller.Deliverable(); }

  enum class Take { kNothing, kTaken, kFlagHeld };
  // Takes a deliverable IRQ 0 into service, with `flag` (the interrupt flag) taken for the
  // handler, if the foreground does not hold interrupts off. Called with the timeline held.
  Take TryTake(std::unique_lock<OptionalSpinLock>& flag, InterruptVector& vector) {
    if (!Deliverable()) return Take::kNothing;
    if (!flag.owns_lock() && !flag.try_lock()) return Take::kFlagHeld;
    controller.pending.store(false, std::memory_order_release);
    controller.inService.store(true, std::memory_order_release);
    vector = vectors[kTimerVector];
    return Take::kTaken;
  }

  // Runs the handler of an interrupt taken into service; the flag is given back after it.
  void RunHandler(std::unique_lock<OptionalSpinLock>& flag, const InterruptVector& vector) {
    const std::thread::id self = std::this_thread::get_id();
    handlerThread.store(self, std::memory_order_release);
    if (vector.handler) vector.handler(vector.context);
    handlerThread.store(std::thread::id{}, std::memory_order_release);
    flag.unlock();
  }

  // Delivers a pending IRQ 0 if the controller and the interrupt flag allow it. Only a
  // deliverable request waits for the interrupt flag: time runs on while the foreground holds
  // interrupts off, up to the first request, as on the real machine.
  void DeliverPending() {
    // This thread holds them off.
    if (cliOwner.load(std::memory_order_acquire) == std::this_thread::get_id()) return;
    std::unique_lock flag(interruptLock, std::defer_lock);
    InterruptVector vector;
    Take take;
    {
      std::lock_guard guard(timeline);
      take = TryTake(flag, vector);
    }
    if (take == Take::kFlagHeld) {
      flag.lock();  // waits while the foreground holds interrupts off
      std::lock_guard guard(timeline);
      take = TryTake(flag, vector);
    }
    if (take == Take::kTaken) {
      RunHandler(flag, vector);
    }
  }

  // Runs to the time `targetOf` gives, worked out in the run's first hold of the timeline (where a
  // request still pending is taken too), delivering every interrupt raised on the way.
  template <typename TargetOf>
  void RunUntil(TargetOf targetOf) {
    const bool foregroundHoldsFlag =
        cliOwner.load(std::memory_order_acquire) == std::this_thread::get_id();
    uint64_t target = 0;
    bool first = true;
    for (;;) {
      std::unique_lock flag(interruptLock, std::defer_lock);
      InterruptVector vector;
      Take take = Take::kNothing;
      {
        std::lock_guard guard(timeline);
        if (first) {
          target = targetOf();
          first = false;
          if (!foregroundHoldsFlag) take = TryTake(flag, vector);
        }
        if (take == Take::kNothing) {
          if (nextIrq >= target) {
            now = target;
            RenderToNow();
            return;
          }
          RaiseTimerInterrupt();
          // The interrupt is taken in the same hold when nothing stands in its way.
          if (!foregroundHoldsFlag) take = TryTake(flag, vector);
        }
      }
      if (take == Take::kTaken) {
        RunHandler(flag, vector);
      } else if (take == Take::kFlagHeld) {
        DeliverPending();
      }
    }
  }

  MappedBus bus;
  IntervalTimer timer;
  // The times, the timer's divisor, raising and taking requests, the vectors.
  OptionalSpinLock timeline;
  InterruptController controller;

  // Held by the foreground while interrupts are off (around a few port accesses at a time) and
  // per delivery: short holds, so a waiter spins rather than sleeps.
  OptionalSpinLock interruptLock;
  bool oneThread = false;  // SetOneThread: both locks left out
  // The thread holding interrupts off, and the one running a handler. A thread only ever asks
  // whether one of them is itself, which its own stores answer whatever the ordering: release
  // and acquire keep them plain moves (a store in sequential order is an exchange, twice per
  // interrupt).
  std::atomic<std::thread::id> cliOwner{};
  std::atomic<std::thread::id> handlerThread{};

  InterruptVector vectors[256] = {};
  uint64_t now = 0;
  uint64_t nextIrq = 0;
  uint64_t nextFrame = 0;
  uint32_t divisor = 65536;
  uint64_t raised = 0;
  std::atomic<uint64_t> biosCalls{0};

  AudioSource* audio = nullptr;
  FrameSink sink;
  bool deferred = false;
  std::vector<int16_t> scratch = std::vector<int16_t>(2 * kChunkFrames);
  // The real-time side's buffer while RenderFrames fills it (stereo is null otherwise).
  struct Fill {
    int16_t* stereo = nullptr;
    size_t frames = 0;
    size_t done = 0;
  } fill;
};

EmulatedPc::EmulatedPc() : impl_(std::make_unique<Impl>()) {}
EmulatedPc::~EmulatedPc() = default;

MappedBus& EmulatedPc::bus() {
  return impl_->bus;
}

void EmulatedPc::AttachAudio(AudioSource* source) {
  Impl& m = *impl_;
  std::lock_guard guard(m.timeline);
  if (m.audio == source) return;
  if (m.audio) {
    m.RenderFramesBefore(m.now);  // what the old source owes up to now
    m.audio->AttachClock(nullptr);
    m.audio->SetOneThread(false);  // whoever takes it next decides
  }
  m.audio = source;
  m.nextFrame = m.now;
  m.NoteFramesBehind();
  if (source) {
    source->SetOneThread(m.oneThread);
    source->AttachClock(&m);
  }
}

void EmulatedPc::SetOneThread(bool on) {
  Impl& m = *impl_;
  m.oneThread = on;
  m.timeline.SetUsed(!on);
  m.interruptLock.SetUsed(!on);
  if (m.audio) m.audio->SetOneThread(on);
}

void EmulatedPc::SetDeferredFrames(bool on) {
  std::lock_guard guard(impl_->timeline);
  impl_->deferred = on;
  impl_->RenderToNow();
}

void EmulatedPc::FlushFrames() {
  std::lock_guard guard(impl_->timeline);
  impl_->RenderFramesBefore(impl_->now);
  impl_->NoteFramesBehind();
}

void EmulatedPc::SetFrameSink(FrameSink sink) {
  std::lock_guard guard(impl_->timeline);
  impl_->sink = std::move(sink);
}

void EmulatedPc::RunFor(uint64_t units) {
  Impl& m = *impl_;
  m.RunUntil([&] { return m.now + units; });
}

void EmulatedPc::RunInterrupts(uint64_t count) {
  Impl& m = *impl_;
  for (uint64_t i = 0; i < count; ++i) {
    m.RunUntil([&] { return m.nextIrq + 1; });  // just past the next interrupt
  }
}

size_t EmulatedPc::RenderFrames(int16_t* stereo, size_t frames, unsigned* divisor) {
  Impl& m = *impl_;
  unsigned voices;
  {
    std::lock_guard guard(m.timeline);
    if (!m.audio) return 0;
    voices = m.audio->FrameDivisor();
    m.fill = Impl::Fill{stereo, frames, 0};
  }
  if (divisor) *divisor = voices;
  m.DeliverPending();
  // The frames before each interrupt are rendered when its handler first reaches the card (or
  // when the next stretch begins), so a buffer is rendered in a few large pieces, not one piece
  // per interrupt.
  for (;;) {
    bool raised = false;
    {
      std::lock_guard guard(m.timeline);
      if (m.fill.done == frames || m.audio->FrameDivisor() != voices) {
        // The caller follows the new frame rate; the frames owed are rendered at it.
        const size_t done = m.fill.done;
        m.fill = Impl::Fill{};
        m.NoteFramesBehind();
        return done;
      }
      const uint64_t period = uint64_t{voices} * kPitInputHz;
      // The time of the last frame the buffer still has room for.
      const uint64_t last = m.nextFrame + (frames - m.fill.done - 1) * period;
      if (m.nextIrq <= last) {
        m.RaiseTimerInterrupt();  // an interrupt at a frame's time lands before that frame
        raised = true;
      } else {
        m.RenderFramesBefore(last + 1);
        m.now = std::max(m.now, last);
        m.NoteFramesBehind();
      }
    }
    if (raised) m.DeliverPending();
  }
}

uint64_t EmulatedPc::now() const {
  std::lock_guard guard(impl_->timeline);
  return impl_->now;
}

uint64_t EmulatedPc::interruptsRaised() const {
  std::lock_guard guard(impl_->timeline);
  return impl_->raised;
}

uint64_t EmulatedPc::biosHandlerCalls() const {
  return impl_->biosCalls.load();
}

uint32_t EmulatedPc::timerDivisor() const {
  std::lock_guard guard(impl_->timeline);
  return impl_->divisor;
}

bool EmulatedPc::interruptsEnabled() const {
  return impl_->cliOwner.load(std::memory_order_acquire) == std::thread::id{};
}

void EmulatedPc::DisableInterrupts() {
  const std::thread::id self = std::this_thread::get_id();
  // Inside a handler interrupts are off already: handlers never nest here.
  if (impl_->handlerThread.load(std::memory_order_acquire) == self ||
      impl_->cliOwner.load(std::memory_order_acquire) == self) {
    return;
  }
  impl_->interruptLock.lock();
  impl_->cliOwner.store(self, std::memory_order_release);
}

void EmulatedPc::EnableInterrupts() {
  const std::thread::id self = std::this_thread::get_id();
  if (impl_->handlerThread.load(std::memory_order_acquire) == self ||
      impl_->cliOwner.load(std::memory_order_acquire) != self) {
    return;
  }
  impl_->cliOwner.store(std::thread::id{}, std::memory_order_release);
  impl_->interruptLock.unlock();
}

InterruptVector EmulatedPc::GetVector(uint8_t number) {
  std::lock_guard guard(impl_->timeline);
  return impl_->vectors[number];
}

void EmulatedPc::SetVector(uint8_t number, InterruptVector vector) {
  std::lock_guard guard(impl_->timeline);
  impl_->vectors[number] = vector;
}

}  // namespace trombulato
