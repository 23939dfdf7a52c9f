/*
 * Every access becomes a line in held_, which Flush hands to the output. A read is logged after
 * the access, when its value is known, a write before it. After a failed write no more lines are
 * kept, but accesses still pass through.
 */
#include "tools/common/trace_bus.h"

#include <cstdio>

namespace trombulato::tools {
namespace {

constexpr size_t kPieceBytes = size_t{1} << 20;

}  // namespace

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

void TraceBus::WriteTo(TextOutput* out) {
  out_ = out;
  Flush();
}

bool TraceBus::Flush() {
  // With no output yet the text stays held and the result is true.
  if (out_ != nullptr && !failed_ && !held_.empty()) {
    failed_ = !out_->Write(held_.data(), held_.size());
    held_.clear();
  }
  return !failed_;
}

void TraceBus::Line(char direction, int width, uint16_t port, uint16_t value) {
  if (failed_) return;
  const unsigned ms = msCounter_ != nullptr ? *msCounter_ : 0;
  char line[48];
  const int n = width == 8 ? std::snprintf(line, sizeof line, "%u %c8 0x%03x 0x%02x\n", ms,
                                           direction, unsigned{port}, unsigned{value} & 0xFF)
                           : std::snprintf(line, sizeof line, "%u %c16 0x%03x 0x%04x\n", ms,
                                           direction, unsigned{port}, unsigned{value});
  // The longest line, such as "4294967295 w16 0xffff 0xffff" with its line end, is 29 characters,
  // so n never exceeds the buffer.
  held_.append(line, static_cast<size_t>(n));
  if (held_.size() >= kPieceBytes) Flush();
}

}  // namespace trombulato::tools
