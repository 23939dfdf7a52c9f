#include "platform/dos/real_machine.h"

#include "platform/dos/real_mode.h"
#include "platform/dos/timer_entry.h"

namespace trombulato {

using real_mode::Interrupt;
using real_mode::Registers;

namespace {

// The far address seg:off as a vector's context.
void* ContextOf(uint16_t segment, uint16_t offset) {
  return reinterpret_cast<void*>(uintptr_t{segment} << 16 | offset);
}

// The previous handler's turn: the entry jumps there once this interrupt's work is done.
void ContinueAtFarAddress(void* context) {
  timer_entry_chain_target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
  timer_entry_chain_pending = 1;
}

void SetTableEntry(uint8_t number, uint16_t segment, uint16_t offset) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.dx = offset;
  real_mode::InterruptWithDs<0x21>(r, segment);
}

}  // namespace

void RealMachine::DisableInterrupts() {
  real_mode::Cli();
}
void RealMachine::EnableInterrupts() {
  real_mode::Sti();
}

InterruptVector RealMachine::GetVector(uint8_t number) {
  uint32_t ax = 0x3500u | number, bx = 0, es = 0;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %w[es]\n\t"
      "popw %%es\n\t"
      "popl %%ebp"
      : "+a"(ax), "+b"(bx), [es] "=S"(es)
      :
      : "ecx", "edx", "edi", "memory", "cc");
  const uint16_t segment = static_cast<uint16_t>(es);
  const uint16_t offset = static_cast<uint16_t>(bx);
  if (number == kTimerVector && segment == real_mode::OwnSegment() &&
      offset == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&timer_entry))) {
    return InterruptVector{timer_entry_handler, timer_entry_context};
  }
  return InterruptVector{&ContinueAtFarAddress, ContextOf(segment, offset)};
}

// Only the timer vector takes a C++ handler (the only one the system installs); any vector takes
// back a far address that GetVector handed out.
void RealMachine::SetVector(uint8_t number, InterruptVector vector) {
  if (vector.handler == &ContinueAtFarAddress) {
    const uint32_t far = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vector.context));
    SetTableEntry(number, static_cast<uint16_t>(far >> 16), static_cast<uint16_t>(far));
    return;
  }
  if (number != kTimerVector || vector.handler == nullptr) return;
  timer_entry_handler = vector.handler;
  timer_entry_context = vector.context;
  SetTableEntry(number, real_mode::OwnSegment(),
                static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&timer_entry)));
}

uint8_t RealPortBus::in8(uint16_t port) {
  return real_mode::In8(port);
}
uint16_t RealPortBus::in16(uint16_t port) {
  return real_mode::In16(port);
}
void RealPortBus::out8(uint16_t port, uint8_t value) {
  real_mode::Out8(port, value);
}
void RealPortBus::out16(uint16_t port, uint16_t value) {
  real_mode::Out16(port, value);
}

// The run's writes one by one, straight to the ports.
void RealPortBus::WriteRun(const PortWriteRun& run) {
  run.Expand([](uint16_t port, uint8_t width, uint16_t value) {
    if (width == 16) {
      real_mode::Out16(port, value);
    } else {
      real_mode::Out8(port, static_cast<uint8_t>(value));
    }
  });
}

}  // namespace trombulato
