#include "effects/guarded_upload.h"

#include "card/gf1_ports.h"
#include "platform/machine.h"

namespace trombulato {

void GuardedDramUpload(Player& p, const uint8_t* source, uint32_t address, uint16_t count,
                       uint8_t xorMask) {
  const uint16_t dram = CardPort(p, kDramPort);
  uint16_t lo = static_cast<uint16_t>(address & 0xFFFF);
  uint8_t hi = static_cast<uint8_t>((address >> 16) & 0xFF);
  {
    InterruptGuard cli(p.machine);
    WriteReg8(p, kRegDramAddrHigh, hi);
  }
  for (uint16_t i = 0; i < count; ++i) {
    // 0x43 and 0x44 are global registers that the output stages never write, so between two
    // guarded bytes only the select latches can change, and each byte selects 0x43 afresh.
    InterruptGuard cli(p.machine);
    WriteReg16(p, kRegDramAddrLow, lo);
    p.bus.out8(dram, static_cast<uint8_t>(source[i] ^ xorMask));
    ++lo;
    if (lo == 0) {
      ++hi;
      WriteReg8(p, kRegDramAddrHigh, hi);
    }
  }
}

}  // namespace trombulato
