#pragma once
// The processor in real mode, as the DOS build's C++ reaches it: port input and output, the
// interrupt flag, software interrupts with their registers, and bytes outside the program's own
// 64 KB. The code is 32-bit code run in a 16-bit segment (g++ -m16): pointers are offsets in the
// one segment that holds the program's code, data and stacks.

#include <cstdint>

namespace trombulato::real_mode {

inline uint8_t In8(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}
inline uint16_t In16(uint16_t port) {
  uint16_t value;
  asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port));
  return value;
}
inline void Out8(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}
inline void Out16(uint16_t port, uint16_t value) {
  asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

inline void Cli() {
  asm volatile("cli" : : : "memory");
}
inline void Sti() {
  asm volatile("sti" : : : "memory");
}

// The program's own segment: the code, data and stack segment of a .COM program.
inline uint16_t OwnSegment() {
  uint16_t segment;
  asm("movw %%cs, %w0" : "=r"(segment));
  return segment;
}

// The registers of a software interrupt, in and out. Only the low 16 bits of each count; the
// carry flag comes back as the service's failure indication. ds and es are the program's segment.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  bool carry = false;
};

// INT kNumber: 21h (DOS), 10h (video BIOS), 15h (system BIOS). Every general register may change
// (the services are written for 16-bit processors and promise nothing of the upper halves); es
// is kept for the compiler's string instructions.
template <uint8_t kNumber>
inline void Interrupt(Registers& r) {
  uint32_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx, si = r.si, di = r.di;
  bool carry;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%es\n\t"
      "int %[n]\n\t"
      "popw %%es\n\t"
      "popl %%ebp"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di), "=@ccc"(carry)
      : [n] "i"(kNumber)
      : "memory");
  r.ax = static_cast<uint16_t>(ax);
  r.bx = static_cast<uint16_t>(bx);
  r.cx = static_cast<uint16_t>(cx);
  r.dx = static_cast<uint16_t>(dx);
  r.si = static_cast<uint16_t>(si);
  r.di = static_cast<uint16_t>(di);
  r.carry = carry;
}

// The same with ds = `segment` for the call: a service that takes a far address in ds:dx.
template <uint8_t kNumber>
inline void InterruptWithDs(Registers& r, uint16_t segment) {
  uint32_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx;
  bool carry;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%es\n\t"
      "pushw %%ds\n\t"
      "movw %w[seg], %%ds\n\t"
      "int %[n]\n\t"
      "popw %%ds\n\t"
      "popw %%es\n\t"
      "popl %%ebp"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
      : [n] "i"(kNumber), [seg] "S"(uint32_t{segment})
      : "edi", "memory");
  r.ax = static_cast<uint16_t>(ax);
  r.bx = static_cast<uint16_t>(bx);
  r.cx = static_cast<uint16_t>(cx);
  r.dx = static_cast<uint16_t>(dx);
  r.carry = carry;
}

// A byte and a word of conventional memory at segment:offset.
inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %b0" : "=q"(value) : "r"(segment), "b"(offset));
  return value;
}
inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %w0" : "=r"(value) : "r"(segment), "b"(offset));
  return value;
}

// count bytes from segment:offset to the program's own memory. offset + count stays within 64 KB.
inline void CopyIn(uint16_t segment, uint16_t offset, uint8_t* to, uint16_t count) {
  uint32_t from = offset, dest = reinterpret_cast<uint32_t>(to), n = count;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w3, %%ds\n\t"
      "cld\n\t"
      "addr32 rep movsb\n\t"
      "popw %%ds"
      : "+S"(from), "+D"(dest), "+c"(n)
      : "r"(segment)
      : "memory");
}

}  // namespace trombulato::real_mode
