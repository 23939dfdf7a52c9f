#pragma once
// The song's state after a tick as one text line:
// "ms=<msCounter> pos=<orderPos> row=<row> speed=<speed>", then for each of the module's channels
// " c<N>=<period>,<volume>,<sampleNum>,<freqControl>,<trigger>". These are the player's own
// fields: pos= is the order position its next pattern fetch reads and row= the row it reads next.

#include <cstdint>
#include <string>

#include "player/shared_pointers.h"
#include "player/song_position.h"

namespace trombulato::tools {

std::string TickLine(uint32_t msCounter, const SongPosition& position,
                     const ChannelState* channels);

// The comment line a tick log begins with when it does not begin with the song's first tick (a
// start, a seek): what its fields are, and where the first tick line
// stands in the song as --start takes it, "order=<order position> line=<row>" of the row being
// played then (pos= and row= are where the player reads next). `module`: the file's name as it may
// be printed, without its folders (the log stays the same wherever the module lies).
std::string TickLogHeader(const std::string& module, const PlayedRow& first);

// The fields the control channel's status adds to a tick line: " order=<O> line=<L>", the row
// being played.
std::string PlayedRowFields(const PlayedRow& row);

}  // namespace trombulato::tools
