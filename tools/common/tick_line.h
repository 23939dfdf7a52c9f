#pragma once
// The song's state after a tick as one text line:
// "ms=<msCounter> pos=<orderPos> row=<row> speed=<speed>", then for each of the module's channels
// " c<N>=<period>,<volume>,<sampleNum>,<freqControl>,<trigger>".

#include <cstdint>
#include <string>

#include "player/shared_pointers.h"
#include "player/song_position.h"

namespace trombulato::tools {

std::string TickLine(uint32_t msCounter, const SongPosition& position,
                     const ChannelState* channels);

}  // namespace trombulato::tools
