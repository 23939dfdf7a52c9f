#include "engine/effects.h"
#include "engine/row_steps.h"
#include "engine/sequencer.h"

namespace trombulato {
namespace {

constexpr uint16_t kArpPhases = 6;  // byte positions 0, 2, 4

}  // namespace

// The counters move on for every channel, also for one without an effect, so an arpeggio or a
// tick count always knows where the row stands.
void TickEffects(Player& p, const EffectHandler* handlers, const EffectHandler* extendedHandlers) {
  PlayerState& s = p.state;
  // Never more channels than there are records, whatever a damaged count says.
  const int channels = SongChannels(s);
  for (int c = 0; c < channels; ++c) {
    ChannelState& ch = s.channels[c];
    ch.prevVolume = ch.volume;
    ++ch.tick;
    ch.arpPhase = static_cast<uint16_t>(ch.arpPhase + 2);
    if (ch.arpPhase >= kArpPhases) ch.arpPhase = 0;
    if (ch.command == 0 && ch.parameter == 0) continue;
    RunEffect(p, ch, ch.command, ch.parameter, handlers, extendedHandlers);
  }
}

void EffectStep(Player& p) {
  TickEffects(p, tickHandlers, tickExtendedHandlers);
}

}  // namespace trombulato
