/*
 * Turns voice operations into register writes and reads without ever selecting a voice, so a
 * selection changed between two calls sends the later ones to another voice.
 */
#include "card/voice_registers.h"

#include "card/card_interface.h"

namespace trombulato {

void StopSelectedVoice(Player& p) {
  WriteReg8(p, kRegVoiceControl, kVoiceStop);
}

void StartSelectedVoice(Player& p, uint8_t voiceMode) {
  // Neither 0x00 nor 0x08 has stop bits 0 and 1 set, so this one write also releases the voice.
  WriteReg8(p, kRegVoiceControl, voiceMode);
}

void StopSelectedRamp(Player& p) {
  WriteReg8(p, kRegRampControl, kRampStop);
}

void WriteSelectedPosition(Player& p, uint32_t address) {
  WriteReg16(p, kRegPositionHigh, AddressHighWord(address));
  WriteReg16(p, kRegPositionLow, AddressLowWord(address));
}

void WriteSelectedLoopStart(Player& p, uint32_t address) {
  WriteReg16(p, kRegLoopStartHigh, AddressHighWord(address));
  WriteReg16(p, kRegLoopStartLow, AddressLowWord(address));
}

void WriteSelectedLoopEnd(Player& p, uint32_t address) {
  WriteReg16(p, kRegLoopEndHigh, AddressHighWord(address));
  WriteReg16(p, kRegLoopEndLow, AddressLowWord(address));
}

uint32_t ReadSelectedPosition(Player& p) {
  const uint16_t high = ReadReg16(p, kRegPositionHighRead);
  const uint16_t low = ReadReg16(p, kRegPositionLowRead);
  // High 0x0246 and low 0x8A00 give 0x2345 here and 1 below, together 0x12345.
  const uint32_t bits15to0 = ((uint32_t{high} << 7) | ((low >> 9) & 0x7F)) & 0xFFFF;
  const uint32_t bits19to16 = (high >> 9) & 0x0F;
  return (bits19to16 << 16) | bits15to0;
}

void WriteSelectedVolume(Player& p, uint16_t volumeWord) {
  WriteReg16(p, kRegVolume, volumeWord);
}

void WriteSelectedFrequency(Player& p, uint16_t freqControl) {
  WriteReg16(p, kRegFrequency, freqControl);
}

void RampSelectedVolume(Player& p, uint16_t from, uint16_t to) {
  WriteReg8(p, kRegRampControl, kRampStop);
  // Equal words count as downward. From 0xA000 to 0x4000, start still gets 0x4000 and end 0xA000;
  // only the control value carries the direction. The current volume is not written here.
  const bool up = from < to;
  // The ramp start and end registers take the high byte of a 16-bit write.
  WriteReg16(p, kRegRampStart, up ? from : to);
  WriteReg16(p, kRegRampEnd, up ? to : from);
  WriteReg8(p, kRegRampControl, up ? kRampUp : kRampDown);
}

}  // namespace trombulato
