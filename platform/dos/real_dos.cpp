#include "platform/dos/real_dos.h"

#include <cstring>

#include "platform/dos/real_mode.h"

// The child's start, in assembly: DOS may leave no register as it was, the stack pointer among
// them (see exec.asm). Returns DOS's error code in the high byte, or 0.
extern "C" uint16_t ExecuteProgram(const char* path, const void* parameterBlock);

namespace trombulato {

using real_mode::Interrupt;
using real_mode::Registers;

namespace {

constexpr uint16_t kPspEnvironment = 0x2C;  // the environment's segment, in the program's PSP
constexpr uint16_t kLongestPath = 79;
constexpr uint16_t kLongestTail = 126;

// A 32-bit byte offset from a segment as segment and an offset below 16.
struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};
FarAddress Normalised(uint16_t segment, uint32_t offset) {
  return {static_cast<uint16_t>(segment + (offset >> 4)), static_cast<uint16_t>(offset & 0x0F)};
}

}  // namespace

bool RealDos::Open(const char* path, uint16_t* handle) {
  Registers r;
  r.ax = 0x3D00;  // read only
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(path));
  Interrupt<0x21>(r);
  if (r.carry) return false;
  *handle = r.ax;
  return true;
}

uint16_t RealDos::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  Registers r;
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = count;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(buffer));
  Interrupt<0x21>(r);
  return r.carry ? 0 : r.ax;
}

uint16_t RealDos::ReadToBlock(uint16_t handle, uint16_t segment, uint32_t offset, uint16_t count) {
  const FarAddress at = Normalised(segment, offset);
  Registers r;
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = count;
  r.dx = at.offset;
  real_mode::InterruptWithDs<0x21>(r, at.segment);
  return r.carry ? 0 : r.ax;
}

void RealDos::Rewind(uint16_t handle) {
  Registers r;
  r.ax = 0x4200;  // from the start
  r.bx = handle;
  Interrupt<0x21>(r);
}

void RealDos::Close(uint16_t handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  Interrupt<0x21>(r);
}

bool RealDos::Allocate(uint16_t paragraphs, uint16_t* segment) {
  Registers r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  Interrupt<0x21>(r);
  if (r.carry) return false;
  *segment = r.ax;
  return true;
}

void RealDos::Free(uint16_t segment) {
  uint32_t ax = 0x4900;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%es\n\t"
      "movw %w[seg], %%es\n\t"
      "int $0x21\n\t"
      "popw %%es\n\t"
      "popl %%ebp"
      : "+a"(ax)
      : [seg] "b"(uint32_t{segment})
      : "ecx", "edx", "esi", "edi", "memory", "cc");
}

void RealDos::CopyFromBlock(uint16_t segment, uint32_t offset, uint8_t* to, uint16_t count) {
  const FarAddress at = Normalised(segment, offset);
  real_mode::CopyIn(at.segment, at.offset, to, count);
}

// The environment block: NAME=value strings, each ended by a zero byte, the last one followed by
// another zero byte. Names are compared exactly (DOS keeps them in capitals).
EnvValue RealDos::GetEnv(const char* name) {
  const uint16_t environment = real_mode::PeekWord(real_mode::OwnSegment(), kPspEnvironment);
  const size_t nameLength = std::strlen(name);
  EnvValue value;
  uint16_t at = 0;
  while (at < 0x7FFF && real_mode::PeekByte(environment, at) != 0) {
    bool match = true;
    for (size_t i = 0; i < nameLength && match; ++i) {
      match = real_mode::PeekByte(environment, static_cast<uint16_t>(at + i)) == uint8_t(name[i]);
    }
    const uint16_t end = static_cast<uint16_t>(at + nameLength);
    if (match && real_mode::PeekByte(environment, end) == '=') {
      for (uint16_t v = static_cast<uint16_t>(end + 1);
           real_mode::PeekByte(environment, v) != 0 && value.length < kEnvValueCapacity; ++v) {
        value.chars[value.length++] = static_cast<char>(real_mode::PeekByte(environment, v));
      }
      return value;
    }
    while (at < 0x7FFF && real_mode::PeekByte(environment, at) != 0) ++at;
    ++at;
  }
  return value;
}

// INT 21h 4B00h: the program path, and a parameter block with the environment (0: a copy of the
// launcher's own), the command tail (a length byte, the characters, a carriage return) and two
// file control blocks, which DOS fills from the tail's first two words (here blank ones).
int RealDos::Execute(const char* path, const char* commandTail) {
  struct [[gnu::packed]] ParameterBlock {
    uint16_t environment;
    uint16_t tailOffset, tailSegment;
    uint16_t fcb1Offset, fcb1Segment;
    uint16_t fcb2Offset, fcb2Segment;
  };
  static char program[kLongestPath + 1];
  static uint8_t tail[kLongestTail + 2];
  static uint8_t fcb1[16];
  static uint8_t fcb2[16];
  static ParameterBlock block;

  const size_t pathLength = std::strlen(path);
  if (pathLength > kLongestPath) return -1;
  std::memcpy(program, path, pathLength + 1);
  size_t tailLength = std::strlen(commandTail);
  if (tailLength > kLongestTail) tailLength = kLongestTail;
  tail[0] = static_cast<uint8_t>(tailLength);
  std::memcpy(tail + 1, commandTail, tailLength);
  tail[1 + tailLength] = '\r';
  std::memset(fcb1, 0, sizeof fcb1);
  std::memset(fcb2, 0, sizeof fcb2);
  std::memset(fcb1 + 1, ' ', 11);
  std::memset(fcb2 + 1, ' ', 11);

  const uint16_t own = real_mode::OwnSegment();
  auto offsetOf = [](const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
  };
  block = {0, offsetOf(tail), own, offsetOf(fcb1), own, offsetOf(fcb2), own};
  if (ExecuteProgram(program, &block) != 0) return -1;

  Registers r;
  r.ax = 0x4D00;  // the child's exit code
  Interrupt<0x21>(r);
  return r.ax & 0xFF;
}

void RealDos::Terminate(int exitCode) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x4C00 | (exitCode & 0xFF));
  Interrupt<0x21>(r);
  for (;;) {
  }
}

}  // namespace trombulato
