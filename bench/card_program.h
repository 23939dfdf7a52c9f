#pragma once
// Programs the software card straight through its ports for the benchmarks: out of reset with the
// DACs on, 20 active voices, a looped waveform per voice in card memory, and any number of voices
// sounding while the rest sit stopped at volume 0.

#include <cmath>
#include <cstdint>

#include "card/card_interface.h"
#include "platform/port_bus.h"

namespace trombulato::bench {

constexpr uint16_t kBase = 0x220;
constexpr unsigned kActiveVoices = 20;
constexpr uint32_t kWaveBytes = 8192;  // per voice, from address voice * kWaveBytes

class CardProgrammer {
 public:
  explicit CardProgrammer(PortBus& bus) : bus_(bus) {}

  void Global8(uint8_t reg, uint8_t value) {
    bus_.out8(kBase + 0x103, reg);
    bus_.out8(kBase + 0x105, value);
  }
  void Global16(uint8_t reg, uint16_t value) {
    bus_.out8(kBase + 0x103, reg);
    bus_.out16(kBase + 0x104, value);
  }
  void Voice8(uint8_t voice, uint8_t reg, uint8_t value) {
    bus_.out8(kBase + 0x102, voice);
    Global8(reg, value);
  }
  void Voice16(uint8_t voice, uint8_t reg, uint16_t value) {
    bus_.out8(kBase + 0x102, voice);
    Global16(reg, value);
  }
  void VoiceAddress(uint8_t voice, uint8_t highReg, uint32_t address) {
    Voice16(voice, highReg, AddressHighWord(address));
    Voice16(voice, static_cast<uint8_t>(highReg + 1), AddressLowWord(address));
  }
  void Poke(uint32_t address, uint8_t value) {
    Global16(0x43, static_cast<uint16_t>(address & 0xFFFF));
    Global8(0x44, static_cast<uint8_t>(address >> 16));
    bus_.out8(kBase + 0x107, value);
  }

  // Out of reset, DACs on, 20 active voices, every voice stopped and silent, a different
  // waveform (two partials) for each voice in card memory.
  void Start() {
    Global8(0x4C, 0x03);
    Global8(0x0E, 0xC0 | (kActiveVoices - 1));
    for (uint8_t v = 0; v < kActiveVoices; ++v) {
      Voice8(v, 0x00, 0x03);
      Voice8(v, 0x0D, 0x03);
      Voice16(v, 0x09, 0);
      for (uint32_t i = 0; i <= kWaveBytes; ++i) {
        const double t = 2 * 3.14159265358979 * i / kWaveBytes;
        const double s = 90 * std::sin((v + 3) * t) + 30 * std::sin((2 * v + 7) * t);
        Poke(v * kWaveBytes + i, static_cast<uint8_t>(static_cast<int8_t>(std::lround(s))));
      }
    }
  }

  // Starts voice v looping over its waveform at a pitch, volume and pan of its own.
  void Sound(uint8_t v) {
    const uint32_t start = v * kWaveBytes;
    VoiceAddress(v, 0x02, start);
    VoiceAddress(v, 0x04, start + kWaveBytes - 1);
    VoiceAddress(v, 0x0A, start);
    Voice16(v, 0x01, static_cast<uint16_t>(276 + 97 * v));  // about 8 kHz and upwards
    Voice8(v, 0x0C, static_cast<uint8_t>(v % 16));
    Voice16(v, 0x09, static_cast<uint16_t>((0xD00 + 40 * v) << 4));
    Voice8(v, 0x00, 0x08);  // running, looped
  }

 private:
  PortBus& bus_;
};

}  // namespace trombulato::bench
