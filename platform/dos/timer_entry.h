#pragma once
// The timer interrupt's assembly entry (timer_entry.asm) and what it shares with C++.

#include <cstdint>

extern "C" {
// The vector's target: saves the interrupted program's registers, switches to the program's own
// segment and interrupt stack, calls timer_entry_handler(timer_entry_context), and returns from
// the interrupt, or continues at timer_entry_chain_target when the handler asked for it.
void timer_entry();
extern void (*timer_entry_handler)(void*);
extern void* timer_entry_context;
extern uint32_t timer_entry_chain_target;  // segment in the high word, offset in the low word
extern uint16_t timer_entry_chain_pending;
// Entries that arrived while this many were still running were acknowledged and dropped, not run
// (the interrupt stack holds kTimerEntryDepth).
extern uint16_t timer_entry_dropped;
// Entries that began while an earlier one was still running.
extern uint16_t timer_entry_nested;
// Filled only in the timing probe's build: the longest entry, in input counts of the interval
// timer's channel 2 (1,193,182 a second).
extern uint16_t timer_entry_worst_counts;
}
