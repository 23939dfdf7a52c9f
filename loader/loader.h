#pragma once
// The module loader: patterns into a DOS memory block, samples into card memory, the sample table,
// channel count, volume scale and pan positions.

#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

// Result codes, also left in loadError.
constexpr uint16_t kLoadOk = 0;
constexpr uint16_t kLoadOpenFailed = 1;
constexpr uint16_t kLoadIncomplete = 2;  // shorter than its header or its pattern data
constexpr uint16_t kLoadOutOfMemory = 3;

// fileName: a zero-terminated path.
uint16_t LoadModuleFile(Player& p, const char* fileName);
// Releases the pattern block of the loaded module.
void FreePatterns(Player& p);

}  // namespace trombulato
