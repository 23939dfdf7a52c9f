#include "engine/output_stages.h"

namespace trombulato {

// Placeholders until the output stages land.
void VolumeStage(Player&) {}
void VoiceStage(Player&) {}
void RampVolume(Player&, uint16_t, uint16_t) {}

}  // namespace trombulato
