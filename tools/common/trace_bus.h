#pragma once
// A port bus that writes every access going through it as a text line,
// "<msCounter> <r|w><8|16> 0x<port> 0x<value>", then passes the access on. The lines are held in
// memory until the file is given (the trace file is made only once the module has loaded), and
// then written in large pieces.

#include <cstdint>
#include <string>

#include "platform/port_bus.h"
#include "tools/common/output_file.h"

namespace trombulato::tools {

class TraceBus : public PortBus {
 public:
  explicit TraceBus(PortBus& inner) : inner_(inner) {}

  // The counter each line starts with (the shared pointer record's msCounter); 0 until given.
  void WatchCounter(const uint32_t* msCounter) { msCounter_ = msCounter; }
  // Where the lines go from now on, those held first; the output stays the caller's.
  void WriteTo(TextOutput* out);
  // Writes what is held; false when a write failed.
  bool Flush();
  // A line could not be written; the file is incomplete.
  bool failed() const { return failed_; }

  uint8_t in8(uint16_t port) override;
  uint16_t in16(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  void out16(uint16_t port, uint16_t value) override;

 private:
  void Line(char direction, int width, uint16_t port, uint16_t value);

  PortBus& inner_;
  TextOutput* out_ = nullptr;
  std::string held_;
  const uint32_t* msCounter_ = nullptr;
  bool failed_ = false;
};

}  // namespace trombulato::tools
