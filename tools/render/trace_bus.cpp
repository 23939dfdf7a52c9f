/*
 * Passes port accesses on to an inner bus and logs them as text while a file is set and no line
 * has failed. Reads reach the inner bus first, as the line needs their value; writes are logged
 * before they are passed on.
 */
#include "tools/render/trace_bus.h"

namespace trombulato::render {

uint8_t TraceBus::in8(uint16_t port) {
  const uint8_t value = inner_.in8(port);
  Line('r', 8, port, value);
  return value;
}

uint16_t TraceBus::in16(uint16_t port) {
  const uint16_t value = inner_.in16(port);
  Line('r', 16, port, value);
  return value;
}

void TraceBus::out8(uint16_t port, uint8_t value) {
  Line('w', 8, port, value);
  inner_.out8(port, value);
}

void TraceBus::out16(uint16_t port, uint16_t value) {
  Line('w', 16, port, value);
  inner_.out16(port, value);
}

void TraceBus::Line(char direction, int width, uint16_t port, uint16_t value) {
  if (out_ == nullptr || failed_) return;
  const unsigned ms = msCounter_ != nullptr ? *msCounter_ : 0;
  // At 12 ms, out8 of 5 to port 0x240 gives "12 w8 0x240 0x05".
  const int written = width == 8 ? std::fprintf(out_, "%u %c8 0x%03x 0x%02x\n", ms, direction,
                                                unsigned{port}, unsigned{value} & 0xFF)
                                 : std::fprintf(out_, "%u %c16 0x%03x 0x%04x\n", ms, direction,
                                                unsigned{port}, unsigned{value});
  if (written < 0) failed_ = true;
}

}  // namespace trombulato::render
