#include "effects/effect_bank.h"

#include <algorithm>

#include "card/card_interface.h"
#include "engine/output_stages.h"
#include "engine/state/tables.h"
#include "platform/machine.h"

namespace trombulato {

namespace {

// A slot is the length cut down to a multiple of 4, plus 4: 1 to 4 bytes beyond the sample.
uint32_t SlotBytes(uint16_t length) {
  return (uint32_t{length} / 4 + 1) * 4;
}

}  // namespace

int16_t AddEffectSample(Player& p, const uint8_t* data, uint16_t length, uint16_t volume,
                        uint16_t loopStart, uint16_t loopLength, uint8_t xorMask) {
  PlayerState& s = p.state;
  if (s.effectCount >= kEffectSlots) return -1;
  // A sample of no bytes has nothing to upload and nothing to play: refused like a full bank.
  if (length == 0) return -1;
  // The loader leaves dramFree below a loaded song's samples; placing the new slot at dramLoad
  // instead keeps the song intact.
  const uint32_t base = std::max(s.dramFree, s.dramLoad);
  const uint32_t bytes = SlotBytes(length);
  // A slot that would pass the end of card memory would wrap onto its start: refused.
  if (base > kCardMemoryBytes || bytes > kCardMemoryBytes - base) return -1;

  const uint16_t slot = s.effectCount;
  EffectTables& t = s.effectTables;
  s.effectCount = static_cast<uint16_t>(slot + 1);
  t.effectLength[slot] = length;
  t.effectVolume[slot] = std::min<uint16_t>(volume, 63);
  t.effectLoopStart[slot] = std::min(loopStart, length);
  t.effectLoopLength[slot] = loopLength == 0 ? length : loopLength;
  t.effectDramAddr[slot] = base;
  s.dramFree = base + bytes;
  // The music may be playing: the upload is guarded unit by unit, never as a whole.
  DramUpload(p, data, base, length, xorMask, LatchGuard::kPerAccess);
  return static_cast<int16_t>(slot);
}

void PlayEffect(Player& p, uint16_t slot, uint16_t rate, uint8_t pan, uint8_t voiceMode) {
  PlayerState& s = p.state;
  if (slot >= s.effectCount) return;
  const uint8_t voice = static_cast<uint8_t>(s.nextEffectVoice);
  s.nextEffectVoice = voice + 1 > kLastEffectVoice ? kFirstEffectVoice : voice + 1;

  const EffectTables& t = s.effectTables;
  const uint16_t length = t.effectLength[slot];
  const uint32_t loopEnd = uint32_t{t.effectLoopStart[slot]} + t.effectLoopLength[slot];
  const uint32_t end = loopEnd < 0x10000 && loopEnd <= length ? loopEnd : length;
  const uint32_t start = t.effectDramAddr[slot];
  s.voiceStartAddr = start;
  s.voiceLoopAddr = start + t.effectLoopStart[slot];
  s.voiceEndAddr = start + end;

  // A host may write any volume into the table through the shared pointers; the table has 64
  // entries, so the index stops at the loudest.
  const uint16_t level =
      std::min<uint16_t>(ScaleVolume(t.effectVolume[slot], s.effectVolumeScale), 63);

  // The select latches are shared with the timer's output stages, which set them without
  // restoring them: each primitive runs whole with interrupts off, so no stage can come between
  // its selection and its data access. The guard adds no port access.
  {
    InterruptGuard cli(p.machine);
    SetVoiceFrequency(p, voice, rate);
  }
  {
    InterruptGuard cli(p.machine);
    SetVoicePan(p, voice, pan);
  }
  {
    InterruptGuard cli(p.machine);
    SetVoiceVolume(p, voice, volumeTable[level]);
  }
  {
    // One voice selection serves all seven writes, so the whole sequence is one guarded unit.
    InterruptGuard cli(p.machine);
    SetVoiceAddresses(p, voice, voiceMode);
  }
}

void DropLastEffect(Player& p) {
  PlayerState& s = p.state;
  if (s.effectCount == 0) return;
  s.effectCount = static_cast<uint16_t>(s.effectCount - 1);
  s.dramFree = s.effectTables.effectDramAddr[s.effectCount];
}

}  // namespace trombulato
