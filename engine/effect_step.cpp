#include "engine/effects.h"
#include "engine/sequencer.h"

namespace trombulato {
namespace {

constexpr uint16_t kArpPhases = 6;  // byte positions 0, 2, 4

}  // namespace

// One tick of every channel's effect. The counters move on for every channel, also for one
// without an effect, so an arpeggio or a tick count always knows where the row stands.
void EffectStep(Player& p) {
  PlayerState& s = p.state;
  // Never more channels than there are records, whatever a damaged count says.
  const int channels = s.channelCount < kChannelRecords ? s.channelCount : kChannelRecords;
  for (int c = 0; c < channels; ++c) {
    ChannelState& ch = s.channels[c];
    ch.prevVolume = ch.volume;
    ++ch.tick;
    ch.arpPhase = static_cast<uint16_t>(ch.arpPhase + 2);
    if (ch.arpPhase >= kArpPhases) ch.arpPhase = 0;
    if (ch.command == 0 && ch.parameter == 0) continue;
    if (ch.command == kCommandExtended) {
      tickExtendedHandlers[ch.parameter >> 4](p, ch, static_cast<uint8_t>(ch.parameter & 0x0F));
    } else {
      tickHandlers[ch.command & 0x0F](p, ch, ch.parameter);
    }
  }
}

}  // namespace trombulato
