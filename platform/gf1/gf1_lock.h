#pragma once
// The card's lock. Both the foreground and the interrupt reach the card, and the audio side holds
// it for one render call: every hold is short, and a load's port writes into card memory pay for
// each taking of it. A card that one thread alone drives (the offline render) leaves it out.

#include "host/spin_lock.h"

namespace trombulato {

using CardLock = OptionalSpinLock;

}  // namespace trombulato
