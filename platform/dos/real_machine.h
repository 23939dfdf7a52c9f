#pragma once
// The PC itself: the interrupt flag, the vector table through DOS (INT 21h 35h and 25h), and the
// port space through in and out.
//
// A vector holding a C++ handler points at the assembly entry of timer_entry.asm, which calls the
// handler on a stack of the program's own. A vector found in the table (another program's
// handler, the BIOS's) is handed out as the far address it holds, with a handler that has the
// entry continue there when the interrupt's work is done: so the engine's "call the previous
// handler" becomes the jump to it that a chained interrupt handler makes.

#include "platform/machine.h"
#include "platform/port_bus.h"

namespace trombulato {

class RealMachine : public Machine {
 public:
  void DisableInterrupts() override;
  void EnableInterrupts() override;
  InterruptVector GetVector(uint8_t number) override;
  void SetVector(uint8_t number, InterruptVector vector) override;
};

class RealPortBus : public PortBus {
 public:
  uint8_t in8(uint16_t port) override;
  uint16_t in16(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  void out16(uint16_t port, uint16_t value) override;
  void WriteRun(const PortWriteRun& run) override;
};

}  // namespace trombulato
