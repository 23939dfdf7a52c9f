#pragma once
// A port bus that writes every access going through it to a text file, one line each:
// "<msCounter> <r|w><8|16> 0x<port> 0x<value>", then passes the access on.

#include <cstdint>
#include <cstdio>

#include "platform/port_bus.h"

namespace trombulato::render {

class TraceBus : public PortBus {
 public:
  // `out` stays the caller's; null passes accesses on without a line.
  TraceBus(PortBus& inner, std::FILE* out) : inner_(inner), out_(out) {}

  // The counter each line starts with (the shared pointer record's msCounter); 0 until given.
  void WatchCounter(const uint32_t* msCounter) { msCounter_ = msCounter; }
  // A line could not be written; the file is incomplete.
  bool failed() const { return failed_; }

  uint8_t in8(uint16_t port) override;
  uint16_t in16(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  void out16(uint16_t port, uint16_t value) override;

 private:
  void Line(char direction, int width, uint16_t port, uint16_t value);

  PortBus& inner_;
  std::FILE* out_;
  const uint32_t* msCounter_ = nullptr;
  bool failed_ = false;
};

}  // namespace trombulato::render
