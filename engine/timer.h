#pragma once
// The timer service: channel 0 of the interval timer at about 1000 interrupts a second, song ticks
// by carry of a 32-bit tempo accumulator, the output stages at the 4th and 5th interrupt after a
// tick, and every 55th interrupt passed on to the handler found at install.

#include <cstdint>

#include "engine/state/player.h"

namespace trombulato {

constexpr uint16_t kTimerDivisor = 1193;  // 1000.15 interrupts a second
constexpr uint16_t kTickRateStart = 50;   // song ticks a second at every install
constexpr uint16_t kChainInterval = 55;   // interrupts per call of the previous handler
constexpr uint16_t kSubStepAtInstall = 20;

void TimerInstall(Player& p);
void TimerRemove(Player& p);
// The work of one timer interrupt (the handler in the vector calls it).
void TimerTick(Player& p);
// The vector entry: context is the Player.
void TimerTickHandler(void* context);
// phaseStep := floor(ticksPerSecond * 2^32 / 1000), for 1..999 ticks a second.
void SetTickRate(PlayerState& state, uint16_t ticksPerSecond);

}  // namespace trombulato
