#pragma once
// The PC's I/O port space: 8- and 16-bit reads and writes at a 16-bit port number.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace trombulato {

class PortBus {
 public:
  virtual ~PortBus() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual uint16_t in16(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  virtual void out16(uint16_t port, uint16_t value) = 0;
};

// A device on the bus. It sees the full port number of each access that falls in its range.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  // A 16-bit access reaches the port and the one above it, low byte first, unless the device
  // takes it as one access (the GF1's data port does).
  virtual uint16_t in16(uint16_t port);
  virtual void out16(uint16_t port, uint16_t value);
};

// An ISA bus: devices mapped on port ranges; an unmapped port reads all ones and drops writes,
// as a bus without a card answering does.
class MappedBus : public PortBus {
 public:
  // Maps ports first..last (inclusive) to the device. Later maps win over earlier ones.
  void Map(uint16_t first, uint16_t last, PortDevice& device);
  void Unmap(PortDevice& device);

  uint8_t in8(uint16_t port) override;
  uint16_t in16(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  void out16(uint16_t port, uint16_t value) override;

 private:
  struct Range {
    uint16_t first;
    uint16_t last;
    PortDevice* device;
  };
  // The device answering each port, looked up in two steps (high byte, low byte). A page exists
  // only where something is mapped; the table is rebuilt from the ranges on every (un)map.
  using Page = std::array<PortDevice*, 256>;
  PortDevice* Find(uint16_t port) const {
    const Page* page = pages_[port >> 8].get();
    return page ? (*page)[port & 0xFF] : nullptr;
  }
  void Rebuild();
  std::vector<Range> ranges_;  // newest first
  std::array<std::unique_ptr<Page>, 256> pages_;
};

}  // namespace trombulato
