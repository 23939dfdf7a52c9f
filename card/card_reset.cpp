#include "card/card_reset.h"

#include "card/card_interface.h"
#include "card/gf1_ports.h"
#include "engine/state/tables.h"

namespace trombulato {
namespace {

constexpr uint8_t kMixLinesOff = 0x03;  // line input and output off while the chip resets
constexpr uint8_t kMixAfterReset = 0x00;
constexpr uint8_t kResetHold = 0x00;
constexpr uint8_t kResetRun = 0x01;            // out of reset, output still off
constexpr uint8_t kResetRunWithOutput = 0x03;  // running, output on
constexpr uint8_t kActiveVoiceCount = 20;
constexpr uint8_t kActiveVoicesBase = 0xC0;
constexpr int kCardVoices = 32;
constexpr uint8_t kRampRate = 0x3F;

// Reading these registers back clears whatever the chip had latched for them.
void ClearLatchedStatus(Player& p) {
  ReadReg8(p, kRegDmaControl);
  ReadReg8(p, kRegSamplingControl);
  ReadReg8(p, kRegIrqSource);
}

}  // namespace

void CardReset(Player& p) {
  // The divisions of the table build stay outside the stretch without interrupts.
  BuildFreqTable(p.state);

  p.machine.DisableInterrupts();
  WriteMixControl(p, kMixLinesOff);
  WriteReg8(p, kRegReset, kResetHold);
  SettleDelay(p);
  WriteReg8(p, kRegReset, kResetRun);
  SettleDelay(p);
  WriteReg8(p, kRegDmaControl, 0x00);
  WriteReg8(p, kRegTimerControl, 0x00);
  WriteReg8(p, kRegSamplingControl, 0x00);
  WriteReg8(p, kRegActiveVoices, kActiveVoicesBase | (kActiveVoiceCount - 1));
  p.bus.in8(CardPort(p, kIrqStatusPort));
  ClearLatchedStatus(p);
  // Every voice of the chip, the inactive ones too, from the highest down.
  for (int v = kCardVoices - 1; v >= 0; --v) {
    SelectVoice(p, static_cast<uint8_t>(v));
    WriteReg8(p, kRegVoiceControl, kVoiceStop);
    WriteReg8(p, kRegRampControl, kRampStop);
  }
  ClearLatchedStatus(p);
  WriteReg8(p, kRegReset, kResetRunWithOutput);
  for (int v = 0; v < kActiveVoiceCount; ++v) {
    SelectVoice(p, static_cast<uint8_t>(v));
    WriteReg8(p, kRegRampRate, kRampRate);
    WriteReg16(p, kRegVolume, volumeTable[0]);
  }
  WriteMixControl(p, kMixAfterReset);
  p.machine.EnableInterrupts();
}

}  // namespace trombulato
