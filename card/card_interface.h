#pragma once
// The card primitives: voice address forms, delays, card-memory access and per-voice registers.
// Each writes through the port bus in exactly the order the card protocol gives.

#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

// The card's sample memory: addresses have 20 significant bits, and the memory does not reach past
// them, so nothing may be placed to run over its end.
constexpr uint32_t kCardMemoryBytes = 1u << 20;

// Voice address form: bits 19..7 in the high word, bits 6..0 at the top of the low word above a
// 9-bit fraction of 0.
constexpr uint16_t AddressHighWord(uint32_t address) {
  return static_cast<uint16_t>((address >> 7) & 0xFFFF);
}
constexpr uint16_t AddressLowWord(uint32_t address) {
  return static_cast<uint16_t>((address << 9) & 0xFFFF);
}

void IoDelay(Player& p);      // seven reads of the delay port
void SettleDelay(Player& p);  // six reads of the mix-control port
void WriteMixControl(Player& p, uint8_t value);

// How a block transfer that runs beside the timer's output stages (which set the shared select
// latches without restoring them) is held apart from them: kNone for callers that have stopped the
// music or hold interrupts off themselves; kPerAccess holds interrupts off around each register
// selection with its data access (the first high-address write, and each byte with its low-address
// write and any high-address rewrite), so that interrupts stay off for a few port accesses at a
// time and never for a whole 64 KB block. Either way the port accesses are the same.
enum class LatchGuard { kNone, kPerAccess };

uint8_t DramPeek(Player& p, uint32_t address);
void DramPoke(Player& p, uint32_t address, uint8_t value);
// `count` bytes from `address` on, each as a DramPoke of its own: the full address goes with every
// byte (five port accesses a byte), as the module loader writes its samples.
void DramPokeBytes(Player& p, uint32_t address, const uint8_t* bytes, uint32_t count);
void DramUpload(Player& p, const uint8_t* source, uint32_t address, uint16_t count, uint8_t xorMask,
                LatchGuard guard = LatchGuard::kNone);
void DramDownload(Player& p, uint8_t* destination, uint32_t address, uint16_t count);

void SetVoiceFrequency(Player& p, uint8_t voice, uint16_t rate);
void SetVoicePan(Player& p, uint8_t voice, uint8_t pan);
void SetVoiceVolume(Player& p, uint8_t voice, uint16_t volume);
void SetVoiceMode(Player& p, uint8_t voice, uint8_t modeBits);
void StopVoice(Player& p, uint8_t voice);
void SetVoiceStartAddr(Player& p, uint32_t address);
void SetVoiceAddresses(Player& p, uint8_t voice, uint8_t control);
uint32_t ReadVoicePosition(Player& p, uint8_t voice);

}  // namespace trombulato
