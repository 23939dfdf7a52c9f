#pragma once
// A port bus in front of another that counts the accesses passing through it.

#include <cstdint>

#include "platform/port_bus.h"

namespace trombulato::bench {

class CountingBus : public PortBus {
 public:
  explicit CountingBus(PortBus& inner) : inner_(inner) {}

  uint8_t in8(uint16_t port) override {
    ++reads;
    return inner_.in8(port);
  }
  uint16_t in16(uint16_t port) override {
    ++reads;
    return inner_.in16(port);
  }
  void out8(uint16_t port, uint8_t value) override {
    ++writes;
    inner_.out8(port, value);
  }
  void out16(uint16_t port, uint16_t value) override {
    ++writes;
    inner_.out16(port, value);
  }

  uint64_t accesses() const { return reads + writes; }

  uint64_t reads = 0;
  uint64_t writes = 0;

 private:
  PortBus& inner_;
};

}  // namespace trombulato::bench
