#pragma once
// The tracker rules: the song as the trackers play it. Beside everything the card rules play,
// pattern loops (E6x, per channel) and pattern delays (EEx), the tempo at its exact rate, vibrato
// and arpeggio back on the note's own period at every row, tremolo (7xy), the vibrato and tremolo
// waveforms (E4x, E7x), glissando (E3x), set finetune (E5x) and the pans of 8xx and E8x on the
// card, with the Amiga's hard pans (left, right, right, left) to start with. Handlers that both
// rule sets have in common are the card rules' own.

#include <cstdint>

#include "engine/rules.h"

namespace trombulato {

extern const SongRules trackerRules;

constexpr uint8_t kTrackerStartTempo = 125;

// What every timer interrupt adds to the tempo accumulator at `bpm` beats a minute: a tick lasts
// 2.5 / bpm seconds of the interval timer's real rate (1,193,182 / 1193 interrupts a second),
// floor(bpm * 2/5 * 1193 / 1,193,182 * 2^32).
uint32_t TrackerPhaseStep(uint8_t bpm);
// The tempo from the next interrupt on; the part of a tick gathered since the last one is kept as
// time, not as a part of a tick.
void SetTrackerTempo(Player& p, uint8_t bpm);

// The pan of channel c at the start (0 left, 15 right): the Amiga's left, right, right, left,
// repeated for 6 and 8 channels.
uint8_t AmigaPan(int channel);

}  // namespace trombulato
