#include "platform/dos/bios_console.h"

#include "platform/dos/real_mode.h"

namespace trombulato {

using real_mode::Interrupt;
using real_mode::Registers;

namespace {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kBiosColumns = 0x4A;    // word: characters per row
constexpr uint16_t kBiosLastRow = 0x84;    // byte: rows - 1 (EGA and later; 0 on older cards)
constexpr uint16_t kBiosTicks = 0x6C;      // dword: timer ticks since midnight
constexpr uint8_t kPlainAttribute = 0x07;  // light grey on black

// The teletype service writes every byte as its glyph, except the controls it acts on (bell,
// backspace, line feed, carriage return), as DOS's screen output does.
void Teletype(uint8_t byte) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x0E00 | byte);
  r.bx = 0x0000;  // page 0
  Interrupt<0x10>(r);
}

uint32_t BiosTicks() {
  real_mode::Cli();
  const uint32_t ticks = real_mode::PeekWord(kBiosDataSegment, kBiosTicks) |
                         uint32_t{real_mode::PeekWord(kBiosDataSegment, kBiosTicks + 2)} << 16;
  real_mode::Sti();
  return ticks;
}

}  // namespace

// The BIOS cannot fail to write: every line counts as written.
int BiosConsole::WriteLine(std::string_view cp437) {
  for (char c : cp437) Teletype(static_cast<uint8_t>(c));
  return WriteLineEnd();
}

int BiosConsole::WriteLineEnd() {
  Teletype('\r');
  Teletype('\n');
  return 0;
}

void BiosConsole::ClearScreen() {
  uint16_t columns = real_mode::PeekWord(kBiosDataSegment, kBiosColumns);
  uint8_t lastRow = real_mode::PeekByte(kBiosDataSegment, kBiosLastRow);
  if (columns == 0 || columns > 255) columns = 80;
  if (lastRow == 0) lastRow = 24;
  Registers r;
  r.ax = 0x0600;  // scroll up by 0 rows: blank the window
  r.bx = kPlainAttribute << 8;
  r.cx = 0x0000;
  r.dx = static_cast<uint16_t>(lastRow << 8 | (columns - 1));
  Interrupt<0x10>(r);
  r = {};
  r.ax = 0x0200;  // the cursor to the top left corner of page 0
  Interrupt<0x10>(r);
}

// The wait counts the BIOS's own timer ticks: whole tick periods (about 55 ms each, 18.2 a second;
// 18.18 while the music plays and the BIOS's handler gets every 55th of its interrupts), from the
// first tick on, so the wait is never shorter than asked.
void BiosConsole::Wait(uint32_t milliseconds) {
  const uint32_t periods = (milliseconds * 182 + 9999) / 10000;  // ms * 18.2 / 1000, rounded up
  const uint32_t first = BiosTicks();
  uint32_t start = first;
  while ((start = BiosTicks()) == first) {
  }
  while (BiosTicks() - start < periods) {
  }
}

}  // namespace trombulato
