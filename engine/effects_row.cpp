#include "engine/effects.h"

namespace trombulato {
namespace {

void NoAction(Player&, ChannelState&, uint8_t) {}

}  // namespace

const EffectHandler rowStartHandlers[16] = {
    NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction,
    NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction,
};

const EffectHandler rowStartExtendedHandlers[16] = {
    NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction,
    NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction,
};

}  // namespace trombulato
