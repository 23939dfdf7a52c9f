#pragma once
// What the system's code sees of the PC besides its ports: the interrupt flag and the real-mode
// interrupt vector table.

#include <cstdint>

namespace trombulato {

// A vector of the interrupt table: the handler and the context it runs with (the stand-in for a
// segment and offset).
struct InterruptVector {
  void (*handler)(void* context) = nullptr;
  void* context = nullptr;
  bool operator==(const InterruptVector&) const = default;
};

constexpr uint8_t kTimerVector = 8;  // IRQ 0

class Machine {
 public:
  virtual ~Machine() = default;
  // cli: no interrupt is delivered until EnableInterrupts; a handler running on another thread
  // has finished before this returns. Disabling while disabled does nothing.
  virtual void DisableInterrupts() = 0;
  // sti: interrupts are enabled afterwards whatever their state was.
  virtual void EnableInterrupts() = 0;
  virtual InterruptVector GetVector(uint8_t number) = 0;
  virtual void SetVector(uint8_t number, InterruptVector vector) = 0;
};

// cli for the lifetime of the guard, sti at its end.
class InterruptGuard {
 public:
  explicit InterruptGuard(Machine& machine) : machine_(machine) { machine_.DisableInterrupts(); }
  ~InterruptGuard() { machine_.EnableInterrupts(); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  Machine& machine_;
};

}  // namespace trombulato
