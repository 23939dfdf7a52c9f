#pragma once
// A bus for tests: logs every access in order and can script the values that reads return.
// Accesses that have no scripted value go on to the inner bus (when there is one), so a test can
// watch the system talk to a real device.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

#include "platform/port_bus.h"

namespace trombulato {

struct PortAccess {
  enum Direction : uint8_t { kRead, kWrite };
  Direction direction;
  uint8_t width;  // 8 or 16
  uint16_t port;
  uint16_t value;
  bool operator==(const PortAccess&) const = default;
};

// Shorthands for expected lists in tests.
inline PortAccess R8(uint16_t port, uint16_t value) {
  return {PortAccess::kRead, 8, port, value};
}
inline PortAccess R16(uint16_t port, uint16_t value) {
  return {PortAccess::kRead, 16, port, value};
}
inline PortAccess W8(uint16_t port, uint16_t value) {
  return {PortAccess::kWrite, 8, port, value};
}
inline PortAccess W16(uint16_t port, uint16_t value) {
  return {PortAccess::kWrite, 16, port, value};
}

std::ostream& operator<<(std::ostream& out, const PortAccess& a);

class RecordingBus : public PortBus {
 public:
  explicit RecordingBus(PortBus* inner = nullptr) : inner_(inner) {}

  // Queues a value for the next read of the port (first in, first out).
  void ScriptRead(uint16_t port, uint16_t value);
  // Turns logging off or on (reads and writes still pass).
  void SetRecording(bool on);

  std::vector<PortAccess> log() const;
  void Clear();

  uint8_t in8(uint16_t port) override;
  uint16_t in16(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  void out16(uint16_t port, uint16_t value) override;

 private:
  bool Scripted(uint16_t port, uint16_t* value);
  void Record(const PortAccess& a);

  PortBus* inner_;
  mutable std::mutex mutex_;  // the interrupt and the foreground may both use the bus
  std::map<uint16_t, std::deque<uint16_t>> scripted_;
  std::vector<PortAccess> log_;
  bool recording_ = true;
};

}  // namespace trombulato
