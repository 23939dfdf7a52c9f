#pragma once
// The emulated PC: the ISA port bus, channel 0 of the interval timer (ports 0x40..0x43), the
// interrupt controller (ports 0x20..0x21), the vector table and one exact timeline on which the
// timer's interrupts and the sound card's output frames fall.
//
// Time is counted in units of 1 / (kPitInputHz * kChipClockHz) second, so that a timer period
// (divisor * kChipClockHz units) and a card frame (active voices * kPitInputHz units) are both
// whole numbers and nothing drifts. 64 bits of units last about 290 days.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/machine.h"
#include "platform/port_bus.h"

namespace trombulato {

constexpr uint32_t kPitInputHz = 1193182;  // the interval timer's input clock
constexpr uint32_t kChipClockHz = 617400;  // the GF1's frame clock: frame rate = this / voices
constexpr uint64_t kTimeUnitsPerSecond = uint64_t{kPitInputHz} * kChipClockHz;

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicDataPort = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPitModePort = 0x43;

class AudioSource;

// The machine's side of a source's clock. Frames are rendered lazily: a source whose output a
// port access can change calls CatchUp() before it applies the access, so that every frame due
// before that instant is rendered from the state before it, and the access lands at its frame.
class FrameClock {
 public:
  // Whether frames wait to be rendered: asked first, so that an access finding none due costs one
  // load and no call.
  bool framesBehind() const { return framesBehind_.load(std::memory_order_acquire); }
  virtual void CatchUp() = 0;
  // The source is going away; the machine renders nothing more from it.
  virtual void Forget(AudioSource* source) = 0;

 protected:
  ~FrameClock() = default;
  std::atomic<bool> framesBehind_{false};
};

// A source of output frames clocked by the machine: the sound card.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // The frame rate is kChipClockHz / FrameDivisor() (the card's active voice count).
  virtual unsigned FrameDivisor() const = 0;
  // Renders `frames` stereo frames (left, right interleaved) from the current state.
  virtual void Render(int16_t* stereo, size_t frames) = 0;
  // The machine that clocks the source (null when it lets go of it).
  virtual void AttachClock(FrameClock*) {}
  // Whether one thread alone reaches the source (EmulatedPc::SetOneThread).
  virtual void SetOneThread(bool) {}
};

class EmulatedPc : public Machine {
 public:
  EmulatedPc();
  ~EmulatedPc() override;
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  // The bus with the timer and the interrupt controller mapped; map further devices on it.
  MappedBus& bus();

  // The card whose frames fall on the timeline (null: no frames, only interrupts).
  void AttachAudio(AudioSource* source);
  // Where the virtual-time driver puts the frames it renders, with the divisor in force for them.
  // Without a sink they are rendered (the card's voices move on) and dropped.
  using FrameSink = std::function<void(const int16_t* stereo, size_t frames, unsigned divisor)>;
  void SetFrameSink(FrameSink sink);

  // One thread alone: the caller promises that only its own thread reaches the machine, its bus
  // and the source attached until it turns this off again, and the locks that keep the clock's
  // thread and the foreground apart are left out (an interrupt then costs no atomic operation).
  // Changed only while no other thread can reach the machine; off by default, and the real-time
  // driver turns it off before its thread starts.
  void SetOneThread(bool on);

  // Virtual-time driver: run forward, delivering every timer interrupt and rendering every frame
  // at its exact time.
  void RunFor(uint64_t units);
  void RunMs(uint64_t ms) { RunFor(ms * (kTimeUnitsPerSecond / 1000)); }
  // Runs until `count` more timer interrupts have been raised (and delivered where they could be).
  void RunInterrupts(uint64_t count);
  // With deferred frames on, a run leaves the frames of its last stretch to be rendered later (by
  // the card's next port access, by a later run in whole blocks, or by FlushFrames), so that a
  // caller running in small steps does not cut the card's work into small pieces. Off by default:
  // after a run every frame before now() has been rendered.
  void SetDeferredFrames(bool on);
  void FlushFrames();

  // Real-time side: renders up to `frames` frames into `stereo`, delivering each timer interrupt
  // at its place between them. Stops early when the card's frame rate changes, so that the caller
  // can follow it. Returns the frames rendered (at least 1 when frames > 0 and a card is attached);
  // `divisor`, when given, receives the frame divisor they were rendered at.
  size_t RenderFrames(int16_t* stereo, size_t frames, unsigned* divisor = nullptr);

  uint64_t now() const;
  uint64_t interruptsRaised() const;  // timer interrupts raised since power-on
  uint64_t biosHandlerCalls() const;  // calls of the power-on timer handler
  uint32_t timerDivisor() const;      // 1..65536
  bool interruptsEnabled() const;

  // Machine
  void DisableInterrupts() override;
  void EnableInterrupts() override;
  InterruptVector GetVector(uint8_t number) override;
  void SetVector(uint8_t number, InterruptVector vector) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trombulato
