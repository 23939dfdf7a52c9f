#pragma once
// The PC's I/O port space: 8- and 16-bit reads and writes at a 16-bit port number.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace trombulato {

// A run of port writes handed over at once: for each element u of `data` in order, the writes of
// `pattern` in order, each with its value from its source. It stands for exactly those writes
// made one by one; a bus or a device that has no better way makes them so (Expand). A device
// that recognises the pattern may apply the whole run at once, to the same end.
struct PortWriteRun {
  enum class Source : uint8_t {
    kFixed,        // the step's own value
    kCounterLow,   // bits 15..0 of counter + u
    kCounterHigh,  // bits 23..16 of counter + u
    kData,         // data[u]
  };
  struct Step {
    uint16_t port;
    uint8_t width;  // 8 or 16
    Source source;
    uint16_t value;  // for kFixed
    bool operator==(const Step&) const = default;
  };

  std::span<const Step> pattern;
  uint32_t counter = 0;  // at element 0
  std::span<const uint8_t> data;

  uint16_t ValueOf(const Step& step, size_t u) const {
    const uint32_t count = counter + static_cast<uint32_t>(u);
    switch (step.source) {
      case Source::kCounterLow: return static_cast<uint16_t>(count & 0xFFFF);
      case Source::kCounterHigh: return static_cast<uint16_t>((count >> 16) & 0xFF);
      case Source::kData: return data[u];
      case Source::kFixed: break;
    }
    return step.value;
  }
  // Calls write(port, width, value) for every write of the run, in order.
  template <typename Write>
  void Expand(Write&& write) const {
    for (size_t u = 0; u < data.size(); ++u) {
      for (const Step& step : pattern) write(step.port, step.width, ValueOf(step, u));
    }
  }
};

class PortBus {
 public:
  virtual ~PortBus() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual uint16_t in16(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  virtual void out16(uint16_t port, uint16_t value) = 0;
  // The run's writes; by default one by one through out8 and out16, so that a bus that watches
  // single accesses sees each of them.
  virtual void WriteRun(const PortWriteRun& run);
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
  // A run whose every port falls in this device's ranges; by default one write at a time.
  virtual void WriteRun(const PortWriteRun& run);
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
  // Handed whole to the device when one device answers every port of the pattern.
  void WriteRun(const PortWriteRun& run) override;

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
