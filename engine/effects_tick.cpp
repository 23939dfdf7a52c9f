#include "engine/effects.h"

namespace trombulato {
namespace {

void NoAction(Player&, ChannelState&, uint8_t) {}

}  // namespace

const EffectHandler tickHandlers[16] = {
    NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction,
    NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction,
};

const EffectHandler tickExtendedHandlers[16] = {
    NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction,
    NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction, NoAction,
};

}  // namespace trombulato
