#pragma once
// Where the card's ports lie, as they show in a recorded log of port accesses.

#include <cstdint>

#include "card/gf1_ports.h"

namespace trombulato::card_ports {

// The ports of a card at `base`, in the order of their offsets.
struct CardPorts {
  constexpr explicit CardPorts(uint16_t base)
      : mix(base + kMixControlPort),
        irq(base + kIrqStatusPort),
        voiceSel(base + kVoiceSelectPort),
        regSel(base + kRegisterSelectPort),
        data(base + kDataPort),
        dataHigh(base + kDataHighPort),
        dram(base + kDramPort) {}
  uint16_t mix, irq, voiceSel, regSel, data, dataHigh, dram;
};

// The card at the default base port, where most tests put it.
constexpr uint16_t kBase = 0x220;
constexpr uint16_t kMix = CardPorts(kBase).mix;
constexpr uint16_t kVoiceSel = CardPorts(kBase).voiceSel;
constexpr uint16_t kRegSel = CardPorts(kBase).regSel;
constexpr uint16_t kData = CardPorts(kBase).data;
constexpr uint16_t kDataHigh = CardPorts(kBase).dataHigh;
constexpr uint16_t kDram = CardPorts(kBase).dram;

}  // namespace trombulato::card_ports
