// TROMPROB.COM: the launcher's sequence on DOS with its timing measured, for finding how slow a
// machine may be. Its timer entry is the timed one (timer_entry.asm with PROBE): each outermost
// entry is measured on the interval timer's channel 2, which this program sets counting down from
// 65536 at the timer's input rate (1,193,182 a second; the speaker stays off). It also fills both
// stacks with a pattern first and looks how much of them was used. After the sequence it writes
// to standard output (so it can be redirected):
//   worst interrupt: <counts> counts of 1193 (<microseconds> us)
//   nested entries: <n>, dropped: <n>
//   interrupt stack: <used> of <size> bytes
//   stack: <used> of 4000 bytes
//   memory: <paragraphs> paragraphs (<bytes> bytes) besides the module

#include <cstdint>

#include "launcher/launcher.h"
#include "platform/dos/bios_console.h"
#include "platform/dos/real_dos.h"
#include "platform/dos/real_machine.h"
#include "platform/dos/real_mode.h"
#include "platform/dos/timer_entry.h"

extern "C" {
extern uint8_t timer_entry_stack_bottom[];
extern uint8_t timer_entry_stack_top[];
extern uint8_t __stack_bottom[];
extern uint8_t __stack_top[];
extern uint8_t __memory_end[];
}

namespace {

using namespace trombulato;

constexpr uint8_t kUnused = 0xA5;
constexpr uint16_t kPitMode = 0x43;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kSpeakerGate = 0x61;
constexpr uint8_t kChannel2Mode2 = 0xB4;  // channel 2, low then high byte, mode 2, binary

RealPortBus bus;
RealMachine machine;
RealDos dos;
BiosConsole console;
PlayerControl control(bus, machine, dos);

void StartStopwatch() {
  // Gate on (bit 0), speaker off (bit 1).
  real_mode::Out8(kSpeakerGate, static_cast<uint8_t>((real_mode::In8(kSpeakerGate) & 0xFC) | 1));
  real_mode::Out8(kPitMode, kChannel2Mode2);
  real_mode::Out8(kPitChannel2, 0);
  real_mode::Out8(kPitChannel2, 0);
}

// Bytes of [bottom, top) a stack has written: from the lowest one that lost the pattern up.
uint16_t Used(const uint8_t* bottom, const uint8_t* top) {
  const uint8_t* p = bottom;
  while (p < top && *p == kUnused) ++p;
  return static_cast<uint16_t>(top - p);
}

char line[96];
uint16_t length;

void Put(const char* text) {
  while (*text != 0) line[length++] = *text++;
}
void Put(uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) line[length++] = digits[--n];
}
void EndLine() {
  Put("\r\n");
  real_mode::Registers r;
  r.ax = 0x4000;
  r.bx = 1;  // standard output
  r.cx = length;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(line));
  real_mode::Interrupt<0x21>(r);
  length = 0;
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  for (uint8_t* p = timer_entry_stack_bottom; p < timer_entry_stack_top; ++p) *p = kUnused;
  // The main stack below what this function uses already (a generous margin).
  uint8_t here;
  const uintptr_t inUse = reinterpret_cast<uintptr_t>(&here) - 256;
  for (uint8_t* p = __stack_bottom; reinterpret_cast<uintptr_t>(p) < inUse; ++p) *p = kUnused;
  StartStopwatch();

  const LauncherExit exit = RunLauncher(control, console, dos);

  const uint32_t worst = timer_entry_worst_counts;
  Put("worst interrupt: ");
  Put(worst);
  Put(" counts of 1193 (");
  Put(worst * 1000000 / 1193182);
  Put(" us)");
  EndLine();
  Put("nested entries: ");
  Put(timer_entry_nested);
  Put(", dropped: ");
  Put(timer_entry_dropped);
  EndLine();
  Put("interrupt stack: ");
  Put(Used(timer_entry_stack_bottom, timer_entry_stack_top));
  Put(" of ");
  Put(static_cast<uint32_t>(timer_entry_stack_top - timer_entry_stack_bottom));
  Put(" bytes");
  EndLine();
  Put("stack: ");
  Put(Used(__stack_bottom, __stack_top));
  Put(" of ");
  Put(static_cast<uint32_t>(__stack_top - __stack_bottom));
  Put(" bytes");
  EndLine();
  const uint32_t bytes = reinterpret_cast<uintptr_t>(__memory_end) + 0x0F;  // from the PSP on
  Put("memory: ");
  Put(bytes / 16);
  Put(" paragraphs (");
  Put(bytes / 16 * 16);
  Put(" bytes) besides the module");
  EndLine();
  dos.Terminate(exit.exitCode);
}
