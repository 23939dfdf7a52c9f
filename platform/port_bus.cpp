#include "platform/port_bus.h"

#include <algorithm>

namespace trombulato {

uint16_t PortDevice::in16(uint16_t port) {
  const uint8_t low = in8(port);
  return static_cast<uint16_t>(low | (in8(static_cast<uint16_t>(port + 1)) << 8));
}

void PortDevice::out16(uint16_t port, uint16_t value) {
  out8(port, static_cast<uint8_t>(value));
  out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void MappedBus::Map(uint16_t first, uint16_t last, PortDevice& device) {
  ranges_.insert(ranges_.begin(), Range{first, last, &device});
}

void MappedBus::Unmap(PortDevice& device) {
  std::erase_if(ranges_, [&](const Range& r) { return r.device == &device; });
}

PortDevice* MappedBus::Find(uint16_t port) const {
  for (const Range& r : ranges_) {
    if (port >= r.first && port <= r.last) return r.device;
  }
  return nullptr;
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

}  // namespace trombulato
