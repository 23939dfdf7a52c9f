#pragma once
// Register operations on the voice selected last, as the timer's output stages and its removal
// program the song's voices: they select a voice once and then write several of its registers.
// Each operation is the register-select and data accesses of one register (or of an address's two
// words, high word first), so a caller composes the card's sequences without naming a port.

#include <cstdint>

#include "card/gf1_ports.h"
#include "engine/state/player.h"

namespace trombulato {

// SelectVoice (card/gf1_ports.h) picks the voice the operations below reach.

// Voice control (0x00) := stopped.
void StopSelectedVoice(Player& p);
// Voice control (0x00) := the mode the voice starts with (0x00 once, 0x08 looping).
void StartSelectedVoice(Player& p, uint8_t voiceMode);
// Volume ramp control (0x0D) := stopped.
void StopSelectedRamp(Player& p);
// Current address (0x0A, 0x0B) in the voice form, fraction 0.
void WriteSelectedPosition(Player& p, uint32_t address);
// Loop start (0x02, 0x03) and loop end (0x04, 0x05).
void WriteSelectedLoopStart(Player& p, uint32_t address);
void WriteSelectedLoopEnd(Player& p, uint32_t address);
// The current address read back from 0x8A and 0x8B: bits 19..0 of the card address.
uint32_t ReadSelectedPosition(Player& p);
// Current volume (0x09): the whole 16-bit volume word.
void WriteSelectedVolume(Player& p, uint16_t volumeWord);
// Frequency control (0x01).
void WriteSelectedFrequency(Player& p, uint16_t freqControl);
// The volume ramp from one volume word to another: the ramp stopped, its start and end (the lower
// and the higher word's high byte, through 16-bit writes), then run upward or downward.
void RampSelectedVolume(Player& p, uint16_t from, uint16_t to);

}  // namespace trombulato
