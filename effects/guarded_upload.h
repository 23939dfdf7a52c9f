#pragma once
// Card-memory upload for callers that run beside the timer's output stages.

#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

// Writes exactly the port sequence of DramUpload, but holds the interrupt guard only around each
// register selection with its data access (the first high-address write, and each byte with its
// low-address write and any high-address rewrite), so that interrupts stay off for a few port
// accesses at a time and never for a whole 64 KB block.
void GuardedDramUpload(Player& p, const uint8_t* source, uint32_t address, uint16_t count,
                       uint8_t xorMask);

}  // namespace trombulato
