#pragma once
// A latch of the card's port side: the voice and register selects, the card-memory address and the
// other registers that no frame depends on. Port accesses set and read them without the card's
// lock (they come from one side at a time, the program's own interrupt discipline sees to that),
// so they are relaxed atomics: a program that lets two sides clobber them gets clobbered latches,
// as on the card, and never a torn value.

#include <atomic>

namespace trombulato {

template <typename T>
class Latch {
 public:
  Latch(T value = T{}) : value_(value) {}
  operator T() const { return value_.load(std::memory_order_relaxed); }
  Latch& operator=(T value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }

 private:
  std::atomic<T> value_;
};

}  // namespace trombulato
