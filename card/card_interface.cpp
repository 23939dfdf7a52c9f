#include "card/card_interface.h"

#include <optional>

#include "card/gf1_ports.h"
#include "card/voice_registers.h"
#include "platform/machine.h"

namespace trombulato {

void IoDelay(Player& p) {
  for (int i = 0; i < 7; ++i) p.bus.in8(kDelayPort);
}

void SettleDelay(Player& p) {
  for (int i = 0; i < 6; ++i) p.bus.in8(CardPort(p, kMixControlPort));
}

void WriteMixControl(Player& p, uint8_t value) {
  p.bus.out8(CardPort(p, kMixControlPort), value);
}

namespace {

void SetDramAddress(Player& p, uint32_t address) {
  WriteReg16(p, kRegDramAddrLow, static_cast<uint16_t>(address & 0xFFFF));
  WriteReg8(p, kRegDramAddrHigh, static_cast<uint8_t>((address >> 16) & 0xFF));
}

// Interrupts off for one unit of a block transfer, when the transfer is guarded.
class UnitGuard {
 public:
  UnitGuard(Player& p, LatchGuard guard) {
    if (guard == LatchGuard::kPerAccess) cli_.emplace(p.machine);
  }

 private:
  std::optional<InterruptGuard> cli_;
};

// The block transfers write the high address byte once, and again only where the block crosses a
// 64 KB line; the low word goes out before every byte. 0x43 and 0x44 are global registers that the
// output stages never write, so between two guarded units only the select latches can change, and
// each byte selects 0x43 afresh.
template <typename MoveByte>
void DramBlock(Player& p, uint32_t address, uint16_t count, LatchGuard guard, MoveByte move) {
  // A block of no bytes moves nothing and leaves the address registers alone.
  if (count == 0) return;
  uint16_t lo = static_cast<uint16_t>(address & 0xFFFF);
  uint8_t hi = static_cast<uint8_t>((address >> 16) & 0xFF);
  {
    UnitGuard unit(p, guard);
    WriteReg8(p, kRegDramAddrHigh, hi);
  }
  for (uint16_t i = 0; i < count; ++i) {
    UnitGuard unit(p, guard);
    WriteReg16(p, kRegDramAddrLow, lo);
    move(i);
    ++lo;
    if (lo == 0) {
      ++hi;
      WriteReg8(p, kRegDramAddrHigh, hi);
    }
  }
}

}  // namespace

uint8_t DramPeek(Player& p, uint32_t address) {
  SetDramAddress(p, address);
  return p.bus.in8(CardPort(p, kDramPort));
}

void DramPoke(Player& p, uint32_t address, uint8_t value) {
  SetDramAddress(p, address);
  p.bus.out8(CardPort(p, kDramPort), value);
}

void DramPokeBytes(Player& p, uint32_t address, const uint8_t* bytes, uint32_t count) {
  // The bus takes the bytes as one run of DramPokes (the same writes in the same order), so
  // that the card can take them at once.
  using Source = PortWriteRun::Source;
  const uint16_t select = CardPort(p, kRegisterSelectPort);
  const PortWriteRun::Step poke[] = {
      {select, 8, Source::kFixed, kRegDramAddrLow},
      {CardPort(p, kDataPort), 16, Source::kCounterLow, 0},
      {select, 8, Source::kFixed, kRegDramAddrHigh},
      {CardPort(p, kDataHighPort), 8, Source::kCounterHigh, 0},
      {CardPort(p, kDramPort), 8, Source::kData, 0},
  };
  p.bus.WriteRun(PortWriteRun{poke, address, {bytes, count}});
}

void DramUpload(Player& p, const uint8_t* source, uint32_t address, uint16_t count, uint8_t xorMask,
                LatchGuard guard) {
  const uint16_t dram = CardPort(p, kDramPort);
  DramBlock(p, address, count, guard,
            [&](uint16_t i) { p.bus.out8(dram, static_cast<uint8_t>(source[i] ^ xorMask)); });
}

void DramDownload(Player& p, uint8_t* destination, uint32_t address, uint16_t count) {
  const uint16_t dram = CardPort(p, kDramPort);
  DramBlock(p, address, count, LatchGuard::kNone,
            [&](uint16_t i) { destination[i] = p.bus.in8(dram); });
}

void SetVoiceFrequency(Player& p, uint8_t voice, uint16_t rate) {
  const uint16_t fc = rate / 30;  // computed before any port access
  SelectVoice(p, voice);
  WriteSelectedFrequency(p, fc);
}

void SetVoicePan(Player& p, uint8_t voice, uint8_t pan) {
  SelectVoice(p, voice);
  WriteReg8(p, kRegPan, pan);
}

void SetVoiceVolume(Player& p, uint8_t voice, uint16_t volume) {
  SelectVoice(p, voice);
  WriteSelectedVolume(p, volume);
}

void SetVoiceMode(Player& p, uint8_t voice, uint8_t modeBits) {
  SelectVoice(p, voice);
  const uint8_t old = ReadReg8(p, kRegVoiceControlRead);
  // Bits 3 and 4 (loop, bidirectional) are replaced; modeBits is taken as given.
  WriteReg8(p, kRegVoiceControl, static_cast<uint8_t>((old & 0xE7) | modeBits));
}

void StopVoice(Player& p, uint8_t voice) {
  SelectVoice(p, voice);
  const uint8_t old = ReadReg8(p, kRegVoiceControlRead);
  WriteReg8(p, kRegVoiceControl, static_cast<uint8_t>(old | kVoiceStop));
  IoDelay(p);
  WriteReg8(p, kRegVoiceControl, static_cast<uint8_t>((old & 0xDF) | kVoiceStop));
}

void SetVoiceStartAddr(Player& p, uint32_t address) {
  p.state.voiceStartAddr = address;
}

void SetVoiceAddresses(Player& p, uint8_t voice, uint8_t control) {
  const PlayerState& s = p.state;
  SelectVoice(p, voice);
  WriteSelectedPosition(p, s.voiceStartAddr);
  WriteSelectedLoopStart(p, s.voiceLoopAddr);
  WriteSelectedLoopEnd(p, s.voiceEndAddr);
  StartSelectedVoice(p, control);
}

uint32_t ReadVoicePosition(Player& p, uint8_t voice) {
  SelectVoice(p, voice);
  return ReadSelectedPosition(p);
}

}  // namespace trombulato
