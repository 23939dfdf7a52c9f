#include "engine/sequencer.h"

namespace trombulato {

// Placeholders until the row sequencer lands.
void SongTick(Player&) {}
void RowStep(Player&) {}

}  // namespace trombulato
