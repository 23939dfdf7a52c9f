#pragma once
// A lock for short holds that are taken very often: a port access, one render call, one step of
// the machine's timeline. Locking costs one atomic exchange and unlocking a plain release store. A
// waiter spins briefly and then yields its core instead of sleeping, since the holder is never
// long but may have lost its core.

#include <atomic>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trombulato {

class SpinLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) WaitWhileHeld();
  }
  bool try_lock() { return !held_.exchange(true, std::memory_order_acquire); }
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

// A SpinLock that can be left out while a single thread alone reaches what it guards (a machine
// run in virtual time): taking it and giving it back then cost a test of a plain flag instead of
// an atomic exchange. The flag is only changed while no other thread can reach the lock (before
// one that uses it starts, or after it has ended), so every thread reads it without a race.
class OptionalSpinLock {
 public:
  void lock() {
    if (used_) lock_.lock();
  }
  bool try_lock() { return !used_ || lock_.try_lock(); }
  void unlock() {
    if (used_) lock_.unlock();
  }
  // Never while the lock is held.
  void SetUsed(bool used) { used_ = used; }

 private:
  SpinLock lock_;
  bool used_ = true;
};

}  // namespace trombulato
