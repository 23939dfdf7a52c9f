#pragma once
// A software card on its own bus, programmed port by port the way the system does it.

#include <cstdint>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/port_bus.h"

namespace trombulato::testing {

class CardOnBus {
 public:
  explicit CardOnBus(uint16_t base = 0x220, bool dcFilter = false,
                     VectorLevel versions = ChosenVectorLevel())
      : card(base, versions), base_(base) {
    card.MapOn(bus);
    card.SetDcFilter(dcFilter);
  }

  uint16_t Port(uint16_t offset) const { return static_cast<uint16_t>(base_ + offset); }
  void Voice(uint8_t v) { bus.out8(Port(0x102), v); }
  void Write8(uint8_t reg, uint8_t value) {
    bus.out8(Port(0x103), reg);
    bus.out8(Port(0x105), value);
  }
  void Write16(uint8_t reg, uint16_t value) {
    bus.out8(Port(0x103), reg);
    bus.out16(Port(0x104), value);
  }
  uint8_t Read8(uint8_t reg) {
    bus.out8(Port(0x103), reg);
    return bus.in8(Port(0x105));
  }
  uint16_t Read16(uint8_t reg) {
    bus.out8(Port(0x103), reg);
    return bus.in16(Port(0x104));
  }

  // Out of reset with the DACs on, the line output on, `voices` active.
  void Run(unsigned voices = 20) {
    Write8(0x4C, 0x03);
    Write8(0x0E, static_cast<uint8_t>(0xC0 | (voices - 1)));
    bus.out8(Port(0x000), 0x00);
  }

  void Poke(uint32_t address, uint8_t value) {
    Write16(0x43, static_cast<uint16_t>(address));
    Write8(0x44, static_cast<uint8_t>(address >> 16));
    bus.out8(Port(0x107), value);
  }
  void PokeBytes(uint32_t address, const std::vector<int8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      Poke(static_cast<uint32_t>(address + i), static_cast<uint8_t>(bytes[i]));
    }
  }

  // A 20.9 position (address and a 9-bit fraction) into a register pair.
  void Position(uint8_t highReg, uint32_t address, uint16_t fraction = 0) {
    Write16(highReg, static_cast<uint16_t>(address >> 7));
    Write16(static_cast<uint8_t>(highReg + 1),
            static_cast<uint16_t>(((address & 0x7F) << 9) | (fraction & 0x1FF)));
  }
  // The live position of the selected voice read back through 0x8A/0x8B, in fraction units.
  uint32_t ReadPosition() {
    const uint32_t high = Read16(0x8A);
    const uint32_t low = Read16(0x8B);
    return ((high & 0x1FFF) << 16) | low;
  }

  // Sets up voice v to play from `start` between loopStart and loopEnd, volume V (12 bits).
  void Play(uint8_t v, uint32_t start, uint32_t loopStart, uint32_t loopEnd, uint16_t fc,
            uint16_t volume, uint8_t pan, uint8_t control) {
    Voice(v);
    Write8(0x00, 0x03);
    Position(0x02, loopStart);
    Position(0x04, loopEnd);
    Position(0x0A, start);
    Write16(0x01, fc);
    Write16(0x09, static_cast<uint16_t>(volume << 4));
    Write8(0x0C, pan);
    Write8(0x0D, 0x03);
    Write8(0x00, control);
  }

  std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(2 * frames);
    card.Render(out.data(), frames);
    return out;
  }

  MappedBus bus;
  Gf1Card card;

 private:
  uint16_t base_;
};

// One channel of interleaved stereo.
inline std::vector<int32_t> Channel(const std::vector<int16_t>& stereo, int channel) {
  std::vector<int32_t> out;
  for (size_t i = channel; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

// Upward zero crossings.
inline int RisingCrossings(const std::vector<int32_t>& x) {
  int n = 0;
  for (size_t i = 1; i < x.size(); ++i) n += (x[i - 1] < 0 && x[i] >= 0) ? 1 : 0;
  return n;
}

}  // namespace trombulato::testing
