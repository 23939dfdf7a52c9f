#pragma once
// The engine's whole state: one fixed-size block of plain data. Parts of it are shared with host
// programs through the shared pointer record, so the channel record, the sample arrays and the
// effect-bank arrays keep a fixed layout (little-endian, packed, in this order).

#include <cstddef>
#include <cstdint>

#include "platform/machine.h"

namespace trombulato {

constexpr int kChannelRecords = 8;
constexpr int kSampleSlots = 31;
constexpr int kEffectSlots = 63;
constexpr int kOrderPositions = 128;
constexpr int kFreqTableSize = 909;  // periods 0..908

// One channel of the song; channel n plays on card voice n. 26 16-bit words.
struct ChannelState {
  uint32_t dramStart;      // card address of the current sample's first byte (low word first)
  uint16_t freqControl;    // value for the voice's frequency control; 0 holds the voice still
  uint16_t volume;         // 0..63
  uint16_t prevVolume;     // volume at the start of the tick; 0 after a fade for a restart
  uint16_t finetuneRow;    // byte position of the sample's row in periodTable (finetune * 72)
  uint16_t loopStart;      // bytes
  uint16_t loopLength;     // bytes
  uint16_t sampleEnd;      // offset where the voice stops (no loop) or goes back to loopStart
  uint16_t period;         // current pitch; 0 after a note cut
  uint8_t command;         // effect command of the current row, 0..15
  uint8_t parameter;       // its parameter (commands 3 and 4 store the values in force)
  uint16_t vibratoPos;     // phase in the low byte; the high byte stays 0
  uint8_t vibratoDepth;    // remembered depth 0..15
  uint8_t vibratoSpeed;    // remembered speed as the parameter's high nibble (speed * 16)
  uint16_t portaTarget;    // period of the last note given: tone-portamento target, delayed note
  uint16_t portaSpeed;     // remembered tone-portamento speed
  uint16_t tick;           // song ticks since the row was read
  uint16_t sampleNum;      // last sample number given, 0 before any
  uint16_t prevSampleNum;  // the one before that
  uint16_t arpPeriod[3];   // base note, base + x, base + y
  uint16_t arpPhase;       // 0, 2 or 4: byte position of the arpeggio entry that sounds
  uint16_t trigger;        // what the output stages must do (kTrigger...)
  uint16_t voiceMode;      // voice control for the start: 0 once, 8 loop
  uint16_t startOffset;    // sample offset to start at or jump to; 0 means none
  uint16_t vuLevel;        // volume at the last note start or volume change, for displays
};
static_assert(sizeof(ChannelState) == 52);
static_assert(offsetof(ChannelState, freqControl) == 4);
static_assert(offsetof(ChannelState, command) == 20);
static_assert(offsetof(ChannelState, vibratoDepth) == 24);
static_assert(offsetof(ChannelState, arpPeriod) == 36);
static_assert(offsetof(ChannelState, vuLevel) == 50);

constexpr uint16_t kTriggerNone = 0;
constexpr uint16_t kTriggerSampleChange = 1;  // sample named without a note started
constexpr uint16_t kTriggerRestart = 2;       // the voice restarts

// The song's samples; entry i is sample number i + 1. Lengths in bytes.
struct SampleInfo {
  uint32_t sampleDramAddr[kSampleSlots];
  uint16_t sampleLength[kSampleSlots];
  uint16_t sampleVolume[kSampleSlots];
  uint16_t sampleFinetune[kSampleSlots];
  uint16_t sampleLoopStart[kSampleSlots];
  uint16_t sampleLoopLength[kSampleSlots];
};
static_assert(offsetof(SampleInfo, sampleLength) == 124);
static_assert(offsetof(SampleInfo, sampleLoopLength) == 124 + 4 * 62);
static_assert(sizeof(SampleInfo) == 124 + 5 * 62 + 2);  // 2 bytes of padding after the last array

// The sound-effect bank's slots.
struct EffectTables {
  uint32_t effectDramAddr[kEffectSlots];
  uint16_t effectLength[kEffectSlots];
  uint16_t effectVolume[kEffectSlots];
  uint16_t effectLoopStart[kEffectSlots];
  uint16_t effectLoopLength[kEffectSlots];
};
static_assert(offsetof(EffectTables, effectLength) == 252);
static_assert(offsetof(EffectTables, effectLoopLength) == 252 + 3 * 126);

struct PlayerState {
  // Song position
  uint8_t songLength = 0;
  uint8_t restartPos = 0;  // honoured only below 120
  uint8_t orderTable[kOrderPositions] = {};
  uint16_t orderPos = 0;
  uint16_t row = 0;  // 64 or more: the next row fetches a pattern
  uint16_t breakRow = 0;
  // Timing
  uint16_t speed = 0;
  uint16_t tickCountdown = 0;
  uint32_t phaseStep = 0;
  uint32_t phaseAcc = 0;
  uint16_t subStep = 0;
  uint32_t msCounter = 0;
  uint16_t chainCountdown = 0;
  // Pattern block: its DOS segment, and the byte position of the next row's first cell in it.
  uint16_t patternSegment = 0;
  uint32_t rowPointer = 0;
  uint16_t channelCount = 4;
  // Samples of the loaded module's layout (31, or 15 without a signature); a cell naming a higher
  // sample number names no sample.
  uint16_t sampleCount = kSampleSlots;
  uint16_t volumeScale = 64;
  uint16_t basePort = 0x220;
  uint16_t loadError = 0;
  uint32_t dramFree = 0;
  uint32_t dramLoad = 0;
  uint16_t effectCount = 0;
  uint16_t effectVolumeScale = 64;
  uint16_t nextEffectVoice = 8;
  InterruptVector oldTimerVector;  // the timer handler found by TimerInstall

  SampleInfo sampleInfo = {};
  ChannelState channels[kChannelRecords] = {};
  EffectTables effectTables = {};

  // Built by every card reset: the frequency control value of each period 0..908.
  uint16_t freqTable[kFreqTableSize] = {};

  // Voice addresses for the card interface's SetVoiceAddresses.
  uint32_t voiceStartAddr = 0;
  uint32_t voiceLoopAddr = 0;
  uint32_t voiceEndAddr = 0;
};

// Sets the song back to its start: the next tick reads a row that first fetches a pattern.
void ResetSongPosition(PlayerState& state);

}  // namespace trombulato
