#pragma once
// The shared pointer record: 18 pointers into the engine's state through which a host program
// reads (and writes) the engine's variables and tables. Filled once at start-up.

#include <cstddef>
#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

struct SharedPointers {
  uint16_t* basePort;
  uint16_t* loadError;
  uint16_t* volumeScale;
  uint32_t* msCounter;
  uint32_t* dramLoad;
  uint32_t* dramFree;
  ChannelState* channels;       // 8 records
  const uint16_t* volumeTable;  // 64 entries; a constant table in this build, so read-only
  uint32_t* sampleDramAddr;     // 31 entries each, from here to sampleLoopLength
  uint16_t* sampleLength;
  uint16_t* sampleVolume;
  uint16_t* sampleLoopStart;
  uint16_t* sampleLoopLength;
  uint32_t* effectDramAddr;  // 63 entries each, from here to effectLoopLength
  uint16_t* effectLength;
  uint16_t* effectVolume;
  uint16_t* effectLoopStart;
  uint16_t* effectLoopLength;
};

constexpr int kSharedPointerCount = 18;
// Hosts take the record as 18 pointers in a row, in the order above.
static_assert(sizeof(SharedPointers) == kSharedPointerCount * sizeof(void*));
static_assert(offsetof(SharedPointers, channels) == 6 * sizeof(void*));
static_assert(offsetof(SharedPointers, effectLoopLength) == 17 * sizeof(void*));

void FillSharedPointers(Player& p, SharedPointers& record);

}  // namespace trombulato
