#include "engine/sequencer.h"

namespace trombulato {

// Placeholder until the per-tick effects land.
void EffectStep(Player&) {}

}  // namespace trombulato
