#include "card/gf1_ports.h"
#include "engine/state/tables.h"
#include "loader/load_steps.h"

namespace trombulato {

namespace {

// The full address goes with every byte: five writes, the DRAM primitives are not used here.
void WriteCardByte(Player& p, uint16_t low, uint8_t high, uint8_t value) {
  p.bus.out8(CardPort(p, kRegisterSelectPort), kRegDramAddrLow);
  p.bus.out16(CardPort(p, kDataPort), low);
  p.bus.out8(CardPort(p, kRegisterSelectPort), kRegDramAddrHigh);
  p.bus.out8(CardPort(p, kDataHighPort), high);
  p.bus.out8(CardPort(p, kDramPort), value);
}

}  // namespace

uint32_t UploadSample(Player& p, uint32_t address, const uint8_t* bytes, uint16_t count) {
  uint16_t low = static_cast<uint16_t>(address);
  uint8_t high = static_cast<uint8_t>(address >> 16);
  for (uint16_t i = 0; i < count; ++i) {
    WriteCardByte(p, low, high, bytes[i]);
    if (++low == 0) ++high;
  }
  // One more copy of the last byte, so the card's interpolation past the end reads the sample's
  // own last point.
  WriteCardByte(p, low, high, bytes[count - 1]);
  return address + count + 1;
}

void WritePanPositions(Player& p) {
  const uint8_t* row = panTables[p.state.channelCount / 2 - 2];
  for (uint8_t voice = 0; voice < 16; ++voice) {
    p.bus.out8(CardPort(p, kVoiceSelectPort), voice);
    p.bus.out8(CardPort(p, kRegisterSelectPort), kRegPan);
    p.bus.out8(CardPort(p, kDataHighPort), row[voice]);
  }
}

}  // namespace trombulato
