/*
 * Routes port accesses to devices through a two-level table that is rebuilt from the list of
 * ranges after each map or unmap. A run of writes goes whole to one device if it answers every
 * port in the pattern, and otherwise falls back to single writes in the same order.
 */
#include "platform/port_bus.h"

#include <algorithm>

namespace trombulato {

namespace {

// A bus or a device taking a run's writes one by one.
template <typename Target>
void WriteOneByOne(Target& target, const PortWriteRun& run) {
  run.Expand([&target](uint16_t port, uint8_t width, uint16_t value) {
    if (width == 16) {
      target.out16(port, value);
    } else {
      target.out8(port, static_cast<uint8_t>(value));
    }
  });
}

}  // namespace

void PortBus::WriteRun(const PortWriteRun& run) {
  WriteOneByOne(*this, run);
}

void PortDevice::WriteRun(const PortWriteRun& run) {
  WriteOneByOne(*this, run);
}

uint16_t PortDevice::in16(uint16_t port) {
  // Read in its own statement because C++ does not fix the order in which the operands of | are
  // evaluated. Bytes 0x34 then 0x12 give 0x1234.
  const uint8_t low = in8(port);
  return static_cast<uint16_t>(low | (in8(static_cast<uint16_t>(port + 1)) << 8));
}

void PortDevice::out16(uint16_t port, uint16_t value) {
  out8(port, static_cast<uint8_t>(value));
  out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void MappedBus::Map(uint16_t first, uint16_t last, PortDevice& device) {
  ranges_.insert(ranges_.begin(), Range{first, last, &device});
  Rebuild();
}

void MappedBus::Unmap(PortDevice& device) {
  std::erase_if(ranges_, [&](const Range& r) { return r.device == &device; });
  Rebuild();
}

void MappedBus::Rebuild() {
  for (auto& page : pages_) page.reset();
  // Oldest first, so that later maps overwrite earlier ones.
  for (auto r = ranges_.rbegin(); r != ranges_.rend(); ++r) {
    // The counter is wider than a port: with last = 0xFFFF a 16-bit one would wrap to 0 and never
    // end the loop.
    for (uint32_t port = r->first; port <= r->last; ++port) {
      auto& page = pages_[port >> 8];
      if (!page) page = std::make_unique<Page>(Page{});
      (*page)[port & 0xFF] = r->device;
    }
  }
}

uint8_t MappedBus::in8(uint16_t port) {
  PortDevice* d = Find(port);
  return d ? d->in8(port) : 0xFF;
}

uint16_t MappedBus::in16(uint16_t port) {
  PortDevice* d = Find(port);
  return d ? d->in16(port) : 0xFFFF;
}

void MappedBus::out8(uint16_t port, uint8_t value) {
  if (PortDevice* d = Find(port)) d->out8(port, value);
}

void MappedBus::out16(uint16_t port, uint16_t value) {
  if (PortDevice* d = Find(port)) d->out16(port, value);
}

void MappedBus::WriteRun(const PortWriteRun& run) {
  // An empty run writes nothing, and front() below needs at least one step.
  if (run.pattern.empty() || run.data.empty()) return;
  PortDevice* device = Find(run.pattern.front().port);
  for (const PortWriteRun::Step& step : run.pattern) {
    if (Find(step.port) != device) return PortBus::WriteRun(run);  // one access at a time
  }
  // Here every port has the same answer; if that is null, all are unmapped and the run is dropped.
  if (device) device->WriteRun(run);
}

}  // namespace trombulato
