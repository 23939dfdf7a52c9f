#pragma once
// The card's lock. Both the foreground and the interrupt reach the card, one port access at a
// time, and the audio side holds it for one render call: every hold is short, so a waiter spins
// briefly and then yields its core instead of sleeping. Locking costs one atomic exchange and
// unlocking a plain release store, which is what a load's millions of port writes pay for.

#include <atomic>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trombulato {

class CardLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) WaitWhileHeld();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  void WaitWhileHeld() {
    constexpr int kSpins = 128;
    for (int i = 0; held_.load(std::memory_order_relaxed); ++i) {
      if (i < kSpins) {
#if defined(__SSE2__)
        _mm_pause();
#endif
      } else {
        std::this_thread::yield();  // the holder may have lost its core: let it finish
      }
    }
  }

  std::atomic<bool> held_{false};
};

}  // namespace trombulato
