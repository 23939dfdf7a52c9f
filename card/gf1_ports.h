#pragma once
// The GF1's ports (offsets from the card's base port) and registers, and the access pattern every
// card access follows: select the voice (for a voice register), select the register, then move one
// 16-bit value through the data port or one byte through the data-high port.

#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

// Ports, relative to basePort
constexpr uint16_t kMixControlPort = 0x000;
constexpr uint16_t kIrqStatusPort = 0x006;
constexpr uint16_t kVoiceSelectPort = 0x102;
constexpr uint16_t kRegisterSelectPort = 0x103;
constexpr uint16_t kDataPort = 0x104;      // 16-bit data
constexpr uint16_t kDataHighPort = 0x105;  // 8-bit data
constexpr uint16_t kDramPort = 0x107;
constexpr uint16_t kDelayPort = 0x300;  // fixed, not relative to basePort

// Voice registers (write numbers; a read number is the write number + 0x80)
constexpr uint8_t kRegVoiceControl = 0x00;
constexpr uint8_t kRegFrequency = 0x01;
constexpr uint8_t kRegLoopStartHigh = 0x02;
constexpr uint8_t kRegLoopStartLow = 0x03;
constexpr uint8_t kRegLoopEndHigh = 0x04;
constexpr uint8_t kRegLoopEndLow = 0x05;
constexpr uint8_t kRegRampRate = 0x06;
constexpr uint8_t kRegRampStart = 0x07;
constexpr uint8_t kRegRampEnd = 0x08;
constexpr uint8_t kRegVolume = 0x09;
constexpr uint8_t kRegPositionHigh = 0x0A;
constexpr uint8_t kRegPositionLow = 0x0B;
constexpr uint8_t kRegPan = 0x0C;
constexpr uint8_t kRegRampControl = 0x0D;
constexpr uint8_t kReadOffset = 0x80;
constexpr uint8_t kRegVoiceControlRead = 0x80;
constexpr uint8_t kRegPositionHighRead = 0x8A;
constexpr uint8_t kRegPositionLowRead = 0x8B;

// Global registers
constexpr uint8_t kRegActiveVoices = 0x0E;
constexpr uint8_t kRegDmaControl = 0x41;
constexpr uint8_t kRegDramAddrLow = 0x43;   // bits 15..0
constexpr uint8_t kRegDramAddrHigh = 0x44;  // bits 23..16
constexpr uint8_t kRegTimerControl = 0x45;
constexpr uint8_t kRegSamplingControl = 0x49;
constexpr uint8_t kRegReset = 0x4C;
constexpr uint8_t kRegIrqSource = 0x8F;

// Voice control and ramp control values
constexpr uint8_t kVoiceStop = 0x03;  // bits 0 and 1: stopped and stop
constexpr uint8_t kVoiceLoop = 0x08;
constexpr uint8_t kRampStop = 0x03;
constexpr uint8_t kRampUp = 0x00;
constexpr uint8_t kRampDown = 0x40;

inline uint16_t CardPort(const Player& p, uint16_t offset) {
  return static_cast<uint16_t>(p.state.basePort + offset);
}

inline void SelectVoice(Player& p, uint8_t voice) {
  p.bus.out8(CardPort(p, kVoiceSelectPort), voice);
}
inline void SelectRegister(Player& p, uint8_t reg) {
  p.bus.out8(CardPort(p, kRegisterSelectPort), reg);
}
inline void WriteReg8(Player& p, uint8_t reg, uint8_t value) {
  SelectRegister(p, reg);
  p.bus.out8(CardPort(p, kDataHighPort), value);
}
inline void WriteReg16(Player& p, uint8_t reg, uint16_t value) {
  SelectRegister(p, reg);
  p.bus.out16(CardPort(p, kDataPort), value);
}
inline uint8_t ReadReg8(Player& p, uint8_t reg) {
  SelectRegister(p, reg);
  return p.bus.in8(CardPort(p, kDataHighPort));
}
inline uint16_t ReadReg16(Player& p, uint8_t reg) {
  SelectRegister(p, reg);
  return p.bus.in16(CardPort(p, kDataPort));
}

}  // namespace trombulato
